/*
 * Works out the config, state and data folders from an override or from the environment, and keeps
 * one process-wide set of them. Resolve only builds the paths; Create makes the folders. Current
 * resolves on first use and then returns a copy of the stored set until Set replaces it, both
 * under one mutex.
 */
#include "engine/platform/DataDirs.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <optional>

#include <pwd.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/OwnerOnlyDir.h"

namespace {

const char* const kAppFolder = "boxparty";

// An XDG variable counts only when it holds an absolute path.
std::string XdgBase(const char* variable, const char* homeRelativeDefault) {
  const char* value = std::getenv(variable);
  if (value != nullptr && value[0] == '/') return value;
  const char* home = std::getenv("HOME");
  if (home == nullptr || home[0] != '/') {
    // No usable HOME (a service, a bare environment): the account's own home folder.
    const passwd* account = getpwuid(getuid());
    // With no usable account home either, /tmp is the last resort, giving paths such as
    // /tmp/.config/boxparty.
    home = (account != nullptr && account->pw_dir != nullptr && account->pw_dir[0] == '/') ? account->pw_dir : "/tmp";
  }
  return std::string(home) + "/" + homeRelativeDefault;
}

// Avoids a doubled slash: "/x/" and "config" give "/x/config", just as "/x" does.
std::string Join(const std::string& dir, const char* name) {
  if (!dir.empty() && dir.back() == '/') return dir + name;
  return dir + "/" + name;
}

std::mutex currentLock;
std::optional<DataDirs> current;

}  // namespace

DataDirs DataDirs::Resolve(const std::string& dataDirOverride) {
  DataDirs dirs;
  if (!dataDirOverride.empty()) {
    dirs.config = Join(dataDirOverride, "config");
    dirs.state = Join(dataDirOverride, "state");
    dirs.data = Join(dataDirOverride, "data");
    return dirs;
  }
  dirs.config = Join(XdgBase("XDG_CONFIG_HOME", ".config"), kAppFolder);
  dirs.state = Join(XdgBase("XDG_STATE_HOME", ".local/state"), kAppFolder);
  dirs.data = Join(XdgBase("XDG_DATA_HOME", ".local/share"), kAppFolder);
  return dirs;
}

DataDirs DataDirs::Current() {
  std::lock_guard<std::mutex> lock(currentLock);
  if (!current) current = Resolve();
  return *current;
}

void DataDirs::Set(const DataDirs& dirs) {
  std::lock_guard<std::mutex> lock(currentLock);
  current = dirs;
}

bool DataDirs::Create(std::string& error) const {
  // Stops at the first folder that fails; those made before it stay.
  return OwnerOnlyDir::Make(config, error) && OwnerOnlyDir::Make(state, error) && OwnerOnlyDir::Make(data, error);
}
