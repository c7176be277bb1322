#pragma once
// What a game run in a window and a headless run share: the options both take
// (`--data-dir DIR`, `--set NAME=VALUE`) and the set-up and tear-down around the engine —
// the data folders, the log file with the program's Log routed into it, and the fonts.
#include <string>
#include <utility>
#include <vector>

#include "engine/platform/DataDirs.h"

struct GameOptions {
  std::string dataDir;
  std::vector<std::pair<std::string, std::string>> settings;  // --set NAME=VALUE, in order
};

class ProcessSetup {
 public:
  // Takes args[i] (and its value) when it is one of the shared options, leaving i on the
  // last argument taken. False when it is not one of them; `error` is then set only when it
  // was one of them but wrongly given.
  static bool ParseOption(const std::vector<std::string>& args, size_t& i, GameOptions& out, std::string& error);

  ProcessSetup() = default;
  ProcessSetup(const ProcessSetup&) = delete;
  ProcessSetup& operator=(const ProcessSetup&) = delete;
  // Closes the fonts, unhooks the log and closes the log file: after the engine has gone.
  ~ProcessSetup();

  // Makes the data folders (owner only), opens the log file and routes Log into the engine
  // log, which prints and files every line once. False with one sentence in `error`.
  bool Start(const GameOptions& options, std::string& error);

  const DataDirs& dirs() const { return dataDirs; }

 private:
  DataDirs dataDirs;
  int logBridge = 0;
  bool started = false;
};
