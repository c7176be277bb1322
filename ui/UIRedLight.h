#pragma once
// The red-light flash: a full-screen image whose opacity pulses from 0 up to 0.3 and back
// over 11 frames each time the match rule calls a red light. It takes no touches.
#include "ui/UIBase.h"

class Image;

class UIRedLight : public UIBase {
 public:
  Image* image = nullptr;
  int32_t time = 0;
  int32_t timeMax = 10;
  float alpha = 0.0f;

  void OnAwake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void Show();

 private:
  bool listening = false;
};
