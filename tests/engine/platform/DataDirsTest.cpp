/*
 * Checks where DataDirs places the config, state and data folders, and which permissions they get
 * when created. Resolve works out paths from the environment or an override, and Create then makes
 * the folders, so most path checks need nothing on disk. Tests that change the environment do it
 * through EnvGuard, which must stay alive until Resolve has run.
 */
#include <cstdlib>
#include <optional>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "base/OwnerOnlyDir.h"
#include "engine/platform/DataDirs.h"
#include "tests/support/TempDir.h"

namespace {

// Sets or clears environment variables for one test and puts them back afterwards.
class EnvGuard {
 public:
  void Set(const char* name, std::optional<std::string> value) {
    const char* old = std::getenv(name);
    // The old value is copied into a string before the variable changes, since setenv may
    // invalidate the pointer getenv returned. An unset variable is kept as nullopt, distinct from
    // one set to an empty string.
    saved.push_back({name, old ? std::optional<std::string>(old) : std::nullopt});
    if (value) setenv(name, value->c_str(), 1);
    else unsetenv(name);
  }
  ~EnvGuard() {
    // Undone in reverse, so a name set twice ends with its first value: unset, then a, then b goes
    // back to a and then to unset.
    for (auto it = saved.rbegin(); it != saved.rend(); ++it) {
      if (it->second) setenv(it->first.c_str(), it->second->c_str(), 1);
      else unsetenv(it->first.c_str());
    }
  }

 private:
  std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

mode_t ModeOf(const std::string& path) {
  // Zeroed, so a path that cannot be read gives mode 0 and fails a comparison with 0700.
  struct stat info {};
  stat(path.c_str(), &info);
  return info.st_mode & 0777;
}

TEST(DataDirs, FollowsXdgVariablesOrHome) {
  struct Case {
    const char* name;
    std::optional<std::string> config, state, data;
    std::string wantConfig, wantState, wantData;
  };
  const Case cases[] = {
      {"defaults under HOME", std::nullopt, std::nullopt, std::nullopt, "/home/u/.config/boxparty",
       "/home/u/.local/state/boxparty", "/home/u/.local/share/boxparty"},
      {"absolute XDG folders", "/x/conf", "/x/state", "/x/data", "/x/conf/boxparty", "/x/state/boxparty",
       "/x/data/boxparty"},
      {"relative and empty XDG values are ignored", "rel/conf", "", std::nullopt, "/home/u/.config/boxparty",
       "/home/u/.local/state/boxparty", "/home/u/.local/share/boxparty"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    EnvGuard env;
    env.Set("HOME", "/home/u");
    env.Set("XDG_CONFIG_HOME", c.config);
    env.Set("XDG_STATE_HOME", c.state);
    env.Set("XDG_DATA_HOME", c.data);
    DataDirs dirs = DataDirs::Resolve();
    EXPECT_EQ(dirs.configDir(), c.wantConfig);
    EXPECT_EQ(dirs.stateDir(), c.wantState);
    EXPECT_EQ(dirs.dataDir(), c.wantData);
  }
}

TEST(DataDirs, DataDirOverridePutsEverythingUnderIt) {
  EnvGuard env;
  env.Set("XDG_CONFIG_HOME", "/x/conf");
  // The trailing slash must not be doubled in the results, and the XDG variable set above must
  // lose to the override.
  DataDirs dirs = DataDirs::Resolve("/tmp/portable/");
  EXPECT_EQ(dirs.configDir(), "/tmp/portable/config");
  EXPECT_EQ(dirs.stateDir(), "/tmp/portable/state");
  EXPECT_EQ(dirs.dataDir(), "/tmp/portable/data");
}

TEST(DataDirs, CreatesMissingFoldersForTheOwnerOnly) {
  TempDir tmp;
  // An existing folder left open to everyone is narrowed; new ones, parents included, are 0700.
  ASSERT_EQ(mkdir((tmp / "dd").c_str(), 0755), 0);
  ASSERT_EQ(mkdir((tmp / "dd/state").c_str(), 0777), 0);
  // mkdir's mode is cut by the umask (0777 under 022 becomes 0755), so chmod sets the exact
  // starting mode.
  chmod((tmp / "dd/state").c_str(), 0777);
  DataDirs dirs = DataDirs::Resolve(tmp / "dd");
  std::string error;
  ASSERT_TRUE(dirs.Create(error)) << error;
  EXPECT_EQ(ModeOf(dirs.configDir()), 0700u);
  EXPECT_EQ(ModeOf(dirs.stateDir()), 0700u);
  EXPECT_EQ(ModeOf(dirs.dataDir()), 0700u);

  std::string deep = tmp / "a/b/c";
  ASSERT_TRUE(OwnerOnlyDir::Make(deep, error)) << error;
  EXPECT_EQ(ModeOf(tmp / "a"), 0700u);
  EXPECT_EQ(ModeOf(deep), 0700u);

  // Narrowing only takes away: a folder its owner made read-only gains no write bit.
  struct Case {
    mode_t before, after;
  };
  // The expected mode is the old one with group and other bits removed: 0555 & 0700 is 0500, and
  // 0750 & 0700 is 0700.
  for (Case c : {Case{0500, 0500}, Case{0555, 0500}, Case{0750, 0700}, Case{0700, 0700}}) {
    std::string kept = tmp / ("kept" + std::to_string(c.before));
    ASSERT_EQ(mkdir(kept.c_str(), 0700), 0);
    ASSERT_EQ(chmod(kept.c_str(), c.before), 0);
    EXPECT_TRUE(OwnerOnlyDir::Make(kept, error)) << error;
    EXPECT_EQ(ModeOf(kept), static_cast<unsigned>(c.after)) << std::oct << c.before;
  }
}

TEST(DataDirs, AFileInTheWayIsAReadableError) {
  TempDir tmp;
  FILE* file = fopen((tmp / "blocker").c_str(), "w");
  fclose(file);
  std::string error;
  // A regular file stands where the root folder should be, so no subfolder can be made, and the
  // message has to name the path.
  EXPECT_FALSE(DataDirs::Resolve(tmp / "blocker").Create(error));
  EXPECT_NE(error.find("blocker"), std::string::npos) << error;
}

}  // namespace
