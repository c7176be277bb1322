// A headless game whose world parts from everyone else's: `bp_nudged_game STEP --headless ...`
// runs `boxparty --headless ...` with the first player's box moved one ulp to the right after
// step STEP of every match. A player standing still keeps the difference, so every digest
// from that step on differs from the other clients' and none before it does.
#include <cmath>
#include <iostream>
#include <limits>
#include <string>
#include <vector>

#include "app/HeadlessRunner.h"
#include "match/GameMono.h"
#include "sim/Box.h"
#include "sim/World.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (args.size() < 2 || args[1] != "--headless") {
    std::cerr << "usage: bp_nudged_game STEP --headless --script FILE [options]\n";
    return 2;
  }
  const int step = std::stoi(args[0]);
  GameMono::SetAfterStepHook([step](World& w) {
    if (w.updateIdx != step || w.playerList.empty()) return;
    float& x = w.playerList[0]->pos.x;
    x = std::nextafter(x, std::numeric_limits<float>::infinity());
  });
  return HeadlessRunner::Run({args.begin() + 2, args.end()}, std::cout, std::cerr);
}
