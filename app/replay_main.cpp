// bp_replay: the replay command on its own, for the core-only build that the determinism
// check compiles with a second compiler. Same arguments as `boxparty replay`.
#include <cstdio>
#include <string>
#include <vector>

#include "app/ReplayCommand.h"

int main(int argc, char** argv) {
  std::vector<std::string> args(argv + 1, argv + argc);
  if (!args.empty() && args[0] == "replay") args.erase(args.begin());
  return ReplayCommand::Run(args, stdout);
}
