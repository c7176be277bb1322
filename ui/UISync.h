#pragma once
// The sync indicator ("同步中"), shown while the client catches up with the relay: up for
// two frames after it opens, for as long as a catch-up lasts, and two frames after it ends.
// Hiding switches off its children (the visible part), so the view keeps counting.
#include "ui/UIBase.h"

class UISync : public UIBase {
 public:
  int32_t hideTime = 0;

  void OnAwake() override;
  void Update() override;
  void OnDestroy() override;
  void OnSyncBegin();
  void OnSyncEnd();

  bool isVisible() const { return visible; }

 private:
  void SetVisible(bool on);
  bool visible = true;
};
