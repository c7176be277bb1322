// The player's settings: a change is saved at once and taken at the next start, a --set of
// the run wins over the kept value, a damaged kept value is left out with one line, and a
// language change shows on the open views at once.
#include <fstream>

#include <gtest/gtest.h>

#include "engine/platform/Settings.h"
#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "engine/ui/Text.h"
#include "session/SavedSettings.h"
#include "tests/session/SessionFixture.h"
#include "tests/support/TempDir.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"

namespace {

class SavedSettingsTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    file = dir / "settings.json";
    std::ofstream(file) << "{}";
    Reopen();
  }
  void Reopen() {
    Settings::instance().Open(file, [](const std::string&) {});
  }

  TempDir dir;
  std::string file;
};

TEST_F(SavedSettingsTest, AChangeIsKeptForTheNextStartUnlessTheRunSetsItOtherwise) {
  struct Case {
    const char* name;
    const char* kept;         // written by an earlier run, or null
    const char* commandLine;  // --set of this run, or null
    const char* want;         // LANGUAGE after the start
  } cases[] = {
      {"nothing kept: the default", nullptr, nullptr, "zh"},
      {"kept from the last run", "en", nullptr, "en"},
      {"the run's --set wins", "en", "zh", "zh"},
      {"a damaged value is left out", "klingon", nullptr, "zh"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    ConfigSettings::Reset();
    std::ofstream(file) << "{}";
    Reopen();
    if (c.kept) {
      Settings::instance().SetString("setting.LANGUAGE", c.kept);
      ASSERT_TRUE(Settings::instance().Save());
    }
    ConfigSettings::Reset();
    Reopen();  // the next start
    std::string error;
    if (c.commandLine) {
      ASSERT_TRUE(ConfigSettings::Apply({{"LANGUAGE", c.commandLine}}, error)) << error;
    }
    SavedSettings::LoadSaved();
    EXPECT_EQ(ConfigSettings::LANGUAGE, c.want);
  }
  EXPECT_GE(LoggedCount("settings: the saved setting.LANGUAGE is left out"), 1);
}

TEST_F(SavedSettingsTest, ChangeSavesAtOnceRefusesABadValueAndRenamesOpenViews) {
  ASSERT_TRUE(SavedSettings::Change("RELAY_REJOIN_SECONDS", "5"));
  EXPECT_EQ(ConfigSettings::RELAY_REJOIN_SECONDS, 5);
  Reopen();
  EXPECT_EQ(Settings::instance().GetString("setting.RELAY_REJOIN_SECONDS"), "5") << "in the file already";
  EXPECT_FALSE(SavedSettings::Change("RELAY_REJOIN_SECONDS", "-1"));
  EXPECT_EQ(ConfigSettings::RELAY_REJOIN_SECONDS, 5);

  SceneManager::StartEmptyScene("Menu");
  GameMain::instance();
  UIMsgbox* box = UIMgr::instance().OpenUI<UIMsgbox>();
  ASSERT_NE(box, nullptr);
  Text* ok = box->btnYes->object()->GetComponentInChildren<Text>();
  ASSERT_NE(ok, nullptr);
  EXPECT_EQ(ok->text, "确定");
  ASSERT_TRUE(SavedSettings::Change("LANGUAGE", "en"));
  EXPECT_EQ(ok->text, "OK");
  ASSERT_TRUE(SavedSettings::Change("LANGUAGE", "zh"));
  EXPECT_EQ(ok->text, "确定");
}

}  // namespace
