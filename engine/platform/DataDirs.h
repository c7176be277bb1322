#pragma once
// The three folders the program writes to, following the XDG base directories:
//   config  settings                 $XDG_CONFIG_HOME/boxparty  (~/.config/boxparty)
//   state   the log file             $XDG_STATE_HOME/boxparty   (~/.local/state/boxparty)
//   data    screenshots and replays  $XDG_DATA_HOME/boxparty    (~/.local/share/boxparty)
// `--data-dir DIR` puts all three under DIR instead (DIR/config, DIR/state, DIR/data), for
// tests and portable use. A relative XDG variable is ignored, as the XDG rules say.
//
// The folders hold the settings and the log of one user, so every folder this program
// creates is made readable by its owner only (0700).
#include <string>

class DataDirs {
 public:
  // Folders from the environment, or all under `dataDirOverride` when it is not empty.
  static DataDirs Resolve(const std::string& dataDirOverride = {});

  // The folders of the running program; Resolve() of the environment until Set is called.
  static DataDirs Current();
  static void Set(const DataDirs& dirs);

  const std::string& configDir() const { return config; }
  const std::string& stateDir() const { return state; }
  const std::string& dataDir() const { return data; }

  // Creates the three folders (and missing parents) with owner-only permissions (base/OwnerOnlyDir). A folder
  // that exists keeps its parents as they are, but is itself narrowed to 0700. Returns
  // false and sets `error` to one readable sentence when a folder cannot be made.
  bool Create(std::string& error) const;

 private:
  std::string config;
  std::string state;
  std::string data;
};
