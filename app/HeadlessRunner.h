#pragma once
// `boxparty --headless --script FILE [--data-dir DIR] [--set NAME=VALUE]...`: the engine on
// the headless backend, driven by a script (ScriptRunner), from the first scene that every
// run starts with (ProcessSetup::StartScene).
// Exit status: 0 every line passed, 1 a line failed, 2 a usage error or a script that
// cannot be read, 130 stopped by SIGINT or SIGTERM (after a normal shutdown).
#include <iosfwd>
#include <string>
#include <vector>

#include "app/ProcessSetup.h"

struct HeadlessOptions {
  std::string script;
  GameOptions game;
};

class HeadlessRunner {
 public:
  // args: everything after --headless. False with a message in `error` on bad usage.
  static bool Parse(const std::vector<std::string>& args, HeadlessOptions& out, std::string& error);
  static int Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err);
};
