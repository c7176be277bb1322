#pragma once
// The red-light flash: a full-screen image whose opacity pulses from 0 up to 0.3 and back
// over 11 frames each time the match rule calls a red light. It takes no touches.
//
// Over it, the warning (the child "redLightWarn", active only while it warns): a lamp that
// turns amber with the seconds left before the next red light, then red from the strike for
// as long as its effect is on screen, with a tick each second and a buzzer at the strike.
// Children: redLightWarn, with lamp (an image), fill (an image, the time run out) and count
// (a text).
#include "ui/RedLightWarning.h"
#include "ui/UIBase.h"

class Image;
class Object;
class Text;

class UIRedLight : public UIBase {
 public:
  static constexpr float kFillWidth = 200.0f;

  Image* image = nullptr;
  int32_t time = 0;
  int32_t timeMax = 10;
  float alpha = 0.0f;

  Object* warn = nullptr;
  Image* lamp = nullptr;
  Image* fill = nullptr;
  Text* count = nullptr;
  RedLightWarning warning;
  RedLightWarning::Look look;

  void OnAwake() override;
  void Start() override;
  void Update() override;
  void OnDestroy() override;
  void Show();

 private:
  void UpdateWarning();
  bool listening = false;
};
