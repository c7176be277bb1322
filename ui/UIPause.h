#pragma once
// The small menu that Escape opens in a match: resume, settings, and leave the match (the
// relay connection closes and the main menu loads; the lobby session stays). The match runs
// on behind it: a lockstep match cannot pause. Children found by name: btnResume,
// btnSettings, btnLeave.
#include <functional>

#include "ui/UIBase.h"

class UIPause : public UIBase {
 public:
  // What "leave" does before the main menu loads (the match host closes its relay).
  std::function<void()> onLeave;

  void OnAwake() override;
  void Leave();
};
