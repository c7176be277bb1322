#pragma once
// What a game run in a window and a headless run share: the options both take
// (`--data-dir DIR`, `--set NAME=VALUE`) and the set-up and tear-down around the engine —
// the data folders, the log file of the program's Log, and the fonts.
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
  // Closes the fonts and the log file: after the engine has gone.
  ~ProcessSetup();

  // Applies the `--set` overrides, makes the data folders (owner only) and opens the log
  // file in the state folder, so the one Log prints and files every line. False with one
  // sentence in `error` (a bad setting is named in it).
  bool Start(const GameOptions& options, std::string& error);

  // The first scene: the one named by BOXPARTY_START_SCENE, else "LoginScene" when the
  // assets hold it, else none (empty).
  static std::string StartScene();
  // With the engine made: the game's components by name, the application root, then the
  // first scene (StartScene, else an empty one). Window and headless runs start alike.
  static void StartFirstScene();

  const DataDirs& dirs() const { return dataDirs; }

 private:
  DataDirs dataDirs;
  bool started = false;
};
