// Entry point: picks the command from the first argument and hands it the rest.
#include <cstdio>
#include <iostream>
#include <string>
#include <vector>

#include "app/HeadlessRunner.h"
#include "app/RelayProbeCommand.h"
#include "app/ReplayCommand.h"
#include "app/Usage.h"
#include "app/WindowRunner.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
  if (!args.empty() && args[0] == "--headless")
    return HeadlessRunner::Run({args.begin() + 1, args.end()}, std::cout, std::cerr);
  if (!args.empty() && args[0] == "replay") return ReplayCommand::Run({args.begin() + 1, args.end()}, stdout);
  if (!args.empty() && args[0] == "relay-probe") {
    return RelayProbeCommand::Run({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
  // No command, only options: the game in a window.
  if (args.empty() || args[0].rfind("--", 0) == 0) return WindowRunner::Run(args, std::cerr);
  // A command the program does not know: what it can be asked to do.
  std::fputs(kUsage, stdout);
  return 2;
}
