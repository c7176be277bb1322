#pragma once
// The one way the core's outputs reach the world outside it: after a step, on the main
// thread, every output in the order the step raised it goes to the host's matching function
// (IMatchHost). The game's host and the replay's host both dispatch through here.
#include <vector>

#include "sim/StepOutputs.h"

class IMatchHost;

class StepOutputDispatcher {
 public:
  // Main thread. Hands `outputs` to `host` in order.
  static void Dispatch(std::vector<StepOutput> outputs, IMatchHost& host);
};
