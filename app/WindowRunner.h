#pragma once
// `boxparty [--data-dir DIR] [--set NAME=VALUE]...`: the game in a window.
//
// Sets up the data folders and the log file, the engine on the SDL window backend and the
// platform services, asks the keyring once before the first frame, starts the first scene
// and runs frames until the window is closed (or SIGINT/SIGTERM arrive, which SDL turns
// into a quit). Returns the exit status: 0 after a normal quit, 2 for bad arguments or
// when no window can be opened (no display: use --headless). Given --headless after other
// options, it hands everything to the headless runner instead.
#include <iosfwd>
#include <string>
#include <vector>

#include "app/ProcessSetup.h"

class WindowRunner {
 public:
  // False, with one line in `error`, for anything but the options above.
  static bool Parse(const std::vector<std::string>& args, GameOptions& parsed, std::string& error);

  static int Run(const std::vector<std::string>& args, std::ostream& err);
};
