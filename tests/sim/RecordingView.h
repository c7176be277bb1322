#pragma once
// A box view that writes down every operation the simulation queued for it.
#include <string>
#include <vector>

#include "sim/Box.h"
#include "sim/IBoxView.h"

class RecordingView : public IBoxView {
 public:
  void SetAnima(ANIMA_TYPE t) override { ops.push_back("anima " + std::to_string(static_cast<int>(t))); }
  void ResetAnima() override { ops.push_back("reset"); }
  void SetSpriteVisible(bool v) override { ops.push_back(v ? "show sprite" : "hide sprite"); }
  void SetViewActive(bool a) override { ops.push_back(a ? "activate" : "deactivate"); }

  // Runs and records the box's queued operations.
  std::vector<std::string> Drain(Box& box) {
    ops.clear();
    box.RunOps(*this);
    return ops;
  }

  std::vector<std::string> ops;
};
