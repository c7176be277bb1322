// The `--set` overrides: which values each setting takes, and what a bad one says.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "session/ConfigSettings.h"

namespace {

// One call of Set: the setting, the text given for it and whether it is to be accepted.
struct SetCase {
  const char* name;
  const char* value;
  bool ok;
};

class ConfigSettingsSet : public ::testing::TestWithParam<SetCase> {
 protected:
  // The settings are static and outlive a test, so an accepted value would otherwise carry over
  // into the cases that run later.
  void TearDown() override { ConfigSettings::Reset(); }
};

TEST_P(ConfigSettingsSet, AcceptsOrRefusesNamingTheSetting) {
  const SetCase& c = GetParam();
  std::string error;
  // The string starts empty and an accepted value must leave it so. A refusal must name the
  // setting and stay on one line.
  EXPECT_EQ(ConfigSettings::Set(c.name, c.value, error), c.ok);
  if (c.ok) {
    EXPECT_EQ(error, "");
  } else {
    EXPECT_NE(error.find(c.name), std::string::npos) << error;
    EXPECT_EQ(error.find('\n'), std::string::npos) << error;
  }
}

// Most settings are tried at or just past a limit: port 65535 passes and 65536 does not, volume
// 100 passes and 101 does not, 600 rejoin seconds pass and 601 do not. 2147483648 is one more than
// a 32-bit int holds. Numbers must be used up whole, so "66x" fails. URLs need http or https, in
// either case, and a host without spaces. Setting names and words such as "en" or "auto" are
// matched with their case.
INSTANTIATE_TEST_SUITE_P(
    Values, ConfigSettingsSet,
    ::testing::Values(SetCase{"GAME_SVR_PORT", "1", true}, SetCase{"GAME_SVR_PORT", "65535", true},
                      SetCase{"GAME_SVR_PORT", "0", false}, SetCase{"RELAY_SVR_PORT", "65536", false},
                      SetCase{"PING_PORT", "-1", false}, SetCase{"PING_PORT", "66x", false},
                      SetCase{"PING_PORT", "", false}, SetCase{"PING_PORT", "99999999999999999999", false},
                      SetCase{"VERSION_CHECK_URL", "http://host:1/update", true},
                      SetCase{"REPORT_URL", "HTTPS://host/report", true}, SetCase{"WEB_URL", "ftp://host/", false},
                      SetCase{"PAY", "file:///etc/passwd", false}, SetCase{"PAY", "http://", false},
                      SetCase{"WEB_URL", "http://host/a b", false}, SetCase{"WEB_URL", "javascript:alert(1)", false},
                      SetCase{"DEBUG_PLAYER2", "1", true}, SetCase{"DEBUG_PLAYER2", "0", true},
                      SetCase{"DEBUG_IGNORE_RED_LIGHT", "2", false}, SetCase{"DEBUG_IGNORE_RED_LIGHT", "true", false},
                      SetCase{"DEBUG_STAGE_ID", "2", true}, SetCase{"DEBUG_STAGE_ID", "-1", false},
                      SetCase{"DEBUG_STAGE_ID", "2147483648", false}, SetCase{"GAME_SVR_ADDR", "10.0.0.7", true},
                      SetCase{"RELAY_SVR_ADDR", "a b", false}, SetCase{"NO_SUCH_SETTING", "1", false},
                      SetCase{"SOUND_VOLUME", "0", true}, SetCase{"SOUND_VOLUME", "100", true},
                      SetCase{"SOUND_VOLUME", "101", false}, SetCase{"MUSIC_VOLUME", "-1", false},
                      SetCase{"MUSIC_VOLUME", "loud", false}, SetCase{"RED_LIGHT_WARN_SECONDS", "0", true},
                      SetCase{"RED_LIGHT_WARN_SECONDS", "61", false}, SetCase{"RENDER_SMOOTHING", "interpolate", true},
                      SetCase{"RENDER_SMOOTHING", "on", false}, SetCase{"TOUCH_PAD", "off", true},
                      SetCase{"TOUCH_PAD", "Auto", false}, SetCase{"AUDIO_DUMP", "/tmp/out.raw", true},
                      SetCase{"AUDIO_DUMP", "", false}, SetCase{"game_svr_port", "6666", false},
                      SetCase{"LANGUAGE", "en", true}, SetCase{"LANGUAGE", "zh", true},
                      SetCase{"LANGUAGE", "EN", false}, SetCase{"LANGUAGE", "", false},
                      SetCase{"FULL_SCREEN", "1", true}, SetCase{"FULL_SCREEN", "yes", false},
                      SetCase{"RELAY_REJOIN_SECONDS", "0", true}, SetCase{"RELAY_REJOIN_SECONDS", "600", true},
                      SetCase{"RELAY_REJOIN_SECONDS", "601", false}, SetCase{"RELAY_REJOIN_SECONDS", "-1", false}),
    [](const auto& info) {
      // Many settings occur several times and gtest needs unique names, so the index is added. The
      // value is left out because gtest allows only letters, digits and underscores in a test
      // name, and values such as URLs hold other characters.
      std::string n = std::string(info.param.name) + "_" + std::to_string(info.index);
      return n;
    });

TEST(ConfigSettings, AppliedValuesAreReadBackAndResetRestoresTheDefaults) {
  std::string error;
  ASSERT_TRUE(ConfigSettings::Apply({{"RELAY_SVR_PORT", "7001"},
                                     {"RELAY_SVR_ADDR", "relay.local"},
                                     {"DEBUG_STAGE_ID", "2"},
                                     {"DEBUG_IGNORE_RED_LIGHT", "1"}},
                                    error))
      << error;
  EXPECT_EQ(ConfigSettings::RELAY_SVR_PORT, 7001);
  EXPECT_EQ(ConfigSettings::RELAY_SVR_ADDR, "relay.local");
  // The stage id is an optional, so this comparison fails when it is unset as well as when it
  // holds another number.
  EXPECT_EQ(ConfigSettings::DEBUG_STAGE_ID, 2);
  EXPECT_EQ(ConfigSettings::DEBUG_IGNORE_RED_LIGHT, true);
  EXPECT_FALSE(ConfigSettings::DEBUG_PLAYER2.has_value());  // not given: the scene decides

  // Reset has to restore plain settings to their default values and optional ones to having no
  // value, which differs from holding zero or false.
  ConfigSettings::Reset();
  EXPECT_EQ(ConfigSettings::RELAY_SVR_PORT, 6671);
  EXPECT_EQ(ConfigSettings::GAME_SVR_PORT, 6666);
  EXPECT_EQ(ConfigSettings::PING_PORT, 6672);
  EXPECT_EQ(ConfigSettings::VERSION_CHECK_URL, "http://127.0.0.1:6670/update");
  EXPECT_EQ(ConfigSettings::RELAY_SVR_ADDR, "");
  EXPECT_FALSE(ConfigSettings::DEBUG_STAGE_ID.has_value());
}

TEST(ConfigSettings, APresentationSettingIsAnnouncedWhenItChangesAndAtReset) {
  std::vector<std::string> heard;
  // The callback is shared by the whole program, and the one installed below refers to the local
  // `heard`. The old one is kept so that it can be put back before `heard` goes out of scope.
  auto before = ConfigSettings::onChanged;
  ConfigSettings::onChanged = [&heard](std::string_view name) { heard.emplace_back(name); };
  std::string error;
  ASSERT_TRUE(ConfigSettings::Set("MUSIC_VOLUME", "0", error));
  // 200 is above the volume's limit. The call must neither announce anything nor disturb the 0 set
  // just before.
  EXPECT_FALSE(ConfigSettings::Set("MUSIC_VOLUME", "200", error));
  EXPECT_EQ(heard, std::vector<std::string>{"MUSIC_VOLUME"}) << "a refused value changes nothing";
  EXPECT_EQ(ConfigSettings::MUSIC_VOLUME, 0);
  heard.clear();
  ConfigSettings::Reset();
  EXPECT_EQ(ConfigSettings::MUSIC_VOLUME, ConfigSettings::kMusicVolume);
  // Reset announces by name every setting, not only the one that had changed, so the number of
  // calls equals the number of names.
  EXPECT_EQ(heard.size(), ConfigSettings::Names().size()) << "every setting, back to its default";
  ConfigSettings::onChanged = before;
}

TEST(ConfigSettings, EverySettingReadsBackAsTheTextItWasSetWith) {
  // Language, rejoin seconds and smoothing are given values other than the defaults checked
  // further down, so a Set that did nothing would show here.
  for (const auto& [name, value] : std::vector<std::pair<std::string, std::string>>{{"LANGUAGE", "en"},
                                                                                    {"FULL_SCREEN", "1"},
                                                                                    {"RELAY_REJOIN_SECONDS", "30"},
                                                                                    {"SOUND_VOLUME", "25"},
                                                                                    {"MUSIC_VOLUME", "0"},
                                                                                    {"RED_LIGHT_WARN_SECONDS", "5"},
                                                                                    {"RENDER_SMOOTHING", "off"},
                                                                                    {"TOUCH_PAD", "on"}}) {
    std::string error;
    ASSERT_TRUE(ConfigSettings::Set(name, value, error)) << error;
    EXPECT_EQ(ConfigSettings::Get(name), value) << name;
  }
  ConfigSettings::Reset();
  // Get also gives defaults as text, in the form Set takes: the number 10 comes back as "10".
  EXPECT_EQ(ConfigSettings::Get("LANGUAGE"), "zh");
  EXPECT_EQ(ConfigSettings::Get("RELAY_REJOIN_SECONDS"), "10");
  EXPECT_EQ(ConfigSettings::Get("RENDER_SMOOTHING"), "extrapolate");
}

TEST(ConfigSettings, ABadPairStopsTheRestAndLeavesItsSettingUnchanged) {
  std::string error;
  // Apply works through the pairs in order and does not undo earlier ones. PING_PORT is already
  // 7000 when port 0 is refused, and RELAY_SVR_PORT, which comes after the bad pair, is never
  // reached and keeps 6671.
  EXPECT_FALSE(
      ConfigSettings::Apply({{"PING_PORT", "7000"}, {"GAME_SVR_PORT", "0"}, {"RELAY_SVR_PORT", "7002"}}, error));
  EXPECT_NE(error.find("GAME_SVR_PORT"), std::string::npos);
  EXPECT_EQ(ConfigSettings::PING_PORT, 7000);
  EXPECT_EQ(ConfigSettings::GAME_SVR_PORT, 6666);
  EXPECT_EQ(ConfigSettings::RELAY_SVR_PORT, 6671);
  // The first pair did take effect, so the port has to be put back for later tests.
  ConfigSettings::Reset();
}

}  // namespace
