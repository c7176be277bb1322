// Entry point: picks the command from the first argument and hands it the rest.
#include <cstdio>
#include <string>
#include <string_view>
#include <vector>

#include "app/ReplayCommand.h"
#include "app/Usage.h"
#ifdef BP_HAS_HEADLESS
#include <iostream>

#include "app/HeadlessRunner.h"
#endif
#ifdef BP_HAS_RELAY_PROBE
#include <iostream>

#include "app/RelayProbeCommand.h"
#endif
#ifdef BP_HAS_WINDOW
#include <iostream>

#include "app/WindowRunner.h"
#endif

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && (args[0] == "--help" || args[0] == "-h")) {
    std::fputs(kUsage, stdout);
    return 0;
  }
#ifdef BP_HAS_HEADLESS
  if (!args.empty() && args[0] == "--headless") return HeadlessRunner::Run({args.begin() + 1, args.end()}, std::cout, std::cerr);
#endif
  if (!args.empty() && args[0] == "replay") return ReplayCommand::Run({args.begin() + 1, args.end()}, stdout);
#ifdef BP_HAS_RELAY_PROBE
  if (!args.empty() && args[0] == "relay-probe") {
    return RelayProbeCommand::Run({args.begin() + 1, args.end()}, std::cout, std::cerr);
  }
#endif
#ifdef BP_HAS_WINDOW
  // No command, only options: the game in a window.
  if (args.empty() || args[0].rfind("--", 0) == 0) return WindowRunner::Run(args, std::cerr);
#endif
  // The game itself is not built yet: show what the program can be asked to do.
  std::fputs(kUsage, stdout);
  return args.empty() ? 0 : 2;
}
