#pragma once
// A render bridge without views, for tests and the replay command.
#include "sim/IRender.h"

class Box;

class NullRender : public IRender<Box> {
 public:
  void AddBox(Box*) override {}
  void OpUpdate() override {}
  void RenderUpdate() override {}
};
