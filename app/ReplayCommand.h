#pragma once
// `boxparty replay`: plays a stream of frames on a level as the match host does and prints
// the state of every box after every step, so that builds and machines can be compared bit
// for bit.
#include <cstdio>
#include <string>
#include <vector>

class ReplayCommand {
 public:
  // `args` are the words after "replay". The dump goes to `out`; errors go to the log (one
  // line). Returns the exit status: 0, 2 for bad arguments or input, 1 when the dump could
  // not be written.
  static int Run(const std::vector<std::string>& args, std::FILE* out);
};
