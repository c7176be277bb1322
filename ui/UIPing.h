#pragma once
// The ping label: from its creation, and as long as it exists, it probes the lobby's ping
// echo (GAME_SVR_ADDR on PING_PORT) every five seconds and shows the number of running
// worker threads and the round trip, "3 12.5ms", or "3 ???ms" when a probe could not time
// it. A probe that fails leaves the label as it was. The scene places it; no code opens it.
#include <string>

#include "ui/UIBase.h"

class Text;

class UIPing : public UIBase {
 public:
  static constexpr float kPeriod = 5.0f;

  Text* lbPing = nullptr;

  // The label text for a thread count and a result in milliseconds (negative: unmeasured).
  static std::string Format(int threads, float ms);

  void OnAwake() override;

 private:
  void Probe();
  void Show(float ms);
};
