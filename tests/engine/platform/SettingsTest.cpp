/*
 * Runs Settings against real files in a temporary folder and judges it by three things: the values
 * it gives back, the lines it logs and what is left on disk. The first tests follow a good file
 * from Save to a second Open. The later ones put something unusable in its place, where the
 * outcome depends on whether the bad file could be moved away: once it is aside, Save works again,
 * but while it still holds the real name, Save must return false and leave it untouched.
 */
#include <chrono>
#include <filesystem>
#include <fstream>
#include <future>
#include <sstream>

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "engine/platform/Settings.h"
#include "tests/support/LogCollector.h"
#include "tests/support/TempDir.h"

namespace {

namespace fs = std::filesystem;

// Binary mode keeps the bytes exact for comparison. A missing file yields an empty string, just
// like an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// The temporary stream closes at the end of the statement, so the bytes are in the file before the
// next line runs. A failed open goes unnoticed here.
void WriteFile(const std::string& path, const std::string& bytes) { std::ofstream(path, std::ios::binary) << bytes; }

// Directory iteration has no fixed order, hence the sort before names are compared with a list.
std::vector<std::string> FilesIn(const std::string& dir) {
  std::vector<std::string> names;
  for (const auto& entry : fs::directory_iterator(dir)) names.push_back(entry.path().filename());
  std::sort(names.begin(), names.end());
  return names;
}

class SettingsTest : public ::testing::Test {
 protected:
  TempDir tmp;
  LogCollector log;
  // Its initializer uses tmp, so it must stay declared after it. Each test gets a new fixture and
  // so a new folder.
  std::string file = tmp / "config/settings.json";
};

TEST_F(SettingsTest, SavedValuesComeBackInTheNextRun) {
  Settings first;
  EXPECT_TRUE(first.Open(file, log.Sink()));  // no file yet: empty and quiet
  first.SetString("username", "玩家 one");
  first.SetString("msg0", "");
  first.SetString("msg1", "line \"quoted\"\nnext");
  first.SetString("gone", "x");
  first.DeleteKey("gone");
  ASSERT_TRUE(first.Save());

  // A separate object knows only what reached the disk, which is what a restart would see.
  Settings second;
  ASSERT_TRUE(second.Open(file, log.Sink()));
  EXPECT_EQ(second.GetString("username"), "玩家 one");
  EXPECT_TRUE(second.HasKey("msg0"));
  // A stored empty string is a value: the fallback is for absent keys such as msg3.
  EXPECT_EQ(second.GetString("msg0", "default"), "");
  EXPECT_EQ(second.GetString("msg1"), "line \"quoted\"\nnext");
  EXPECT_FALSE(second.HasKey("gone"));
  EXPECT_EQ(second.GetString("msg3", "default"), "default");
  EXPECT_TRUE(log.Lines().empty()) << log.All();
}

TEST_F(SettingsTest, SaveReplacesTheFileWholeAndLeavesNoTemporary) {
  Settings settings;
  settings.Open(file, log.Sink());
  settings.SetString("a", "1");
  ASSERT_TRUE(settings.Save());
  settings.SetString("a", "2");
  ASSERT_TRUE(settings.Save());
  EXPECT_EQ(FilesIn(tmp / "config"), std::vector<std::string>{"settings.json"});
  struct stat info {};
  stat(file.c_str(), &info);
  EXPECT_EQ(info.st_mode & 0777, 0600u);  // owner only, like its folder
  EXPECT_EQ((fs::status(tmp / "config").permissions() & fs::perms::all), fs::perms::owner_all);
}

TEST_F(SettingsTest, BrokenUtf8IsSavedWithReplacementsInsteadOfFailing) {
  Settings settings;
  settings.Open(file, log.Sink());
  settings.SetString("msg2", std::string("ok\xff\xfe", 4));
  ASSERT_TRUE(settings.Save());
  Settings reread;
  ASSERT_TRUE(reread.Open(file, log.Sink()));
  // Only the intact prefix is compared, leaving open what replaces the two invalid bytes.
  EXPECT_EQ(reread.GetString("msg2").substr(0, 2), "ok");
}

TEST_F(SettingsTest, ADamagedFileIsSetAsideReportedOnceAndTheProgramStartsEmpty) {
  struct Case {
    const char* name;
    std::string bytes;
  };
  // Explicit lengths keep the NULs inside the strings: 30 is 18 bytes of valid object, the NUL,
  // then 11 more bytes. The last case is valid JSON behind 1,048,576 spaces, so only its size can
  // get it rejected.
  const Case cases[] = {
      {"torn JSON", "{\"username\": \"bo"},
      {"not an object", "[\"username\"]"},
      {"a value that is not text", "{\"username\": 5}"},
      {"binary noise", std::string("\0\x01\x02", 3)},
      // The JSON reader stops at a NUL: what follows must not pass for nothing.
      {"bytes after a NUL", std::string("{\"username\": \"bo\"}\0{\"more\": 1}", 30)},
      {"above the limit", std::string(1u << 20, ' ') + "{\"username\": \"bo\"}"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    // A log of its own per case, since lines from earlier cases would break the count of one.
    LogCollector caseLog;
    std::string path = dir / "settings.json";
    WriteFile(path, c.bytes);

    Settings settings;
    EXPECT_FALSE(settings.Open(path, caseLog.Sink()));
    EXPECT_FALSE(settings.HasKey("username"));
    ASSERT_EQ(caseLog.Lines().size(), 1u);
    EXPECT_NE(caseLog.Lines()[0].find("damaged"), std::string::npos) << caseLog.All();

    // The damaged bytes survive under a name with the time; the real name is free again.
    auto names = FilesIn(dir.path);
    ASSERT_EQ(names.size(), 1u);
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(names[0].rfind("settings.json.damaged-", 0), 0u) << names[0];
    EXPECT_EQ(ReadFile(dir / names[0]), c.bytes);

    settings.SetString("username", "fresh");
    ASSERT_TRUE(settings.Save());
    EXPECT_EQ(FilesIn(dir.path).size(), 2u);
  }
}

TEST_F(SettingsTest, TwoDamagedFilesInOneSecondBothSurvive) {
  for (int i = 0; i < 2; ++i) {
    WriteFile(tmp / "settings.json", "broken " + std::to_string(i));
    Settings settings;
    settings.Open(tmp / "settings.json", log.Sink());
  }
  // Nothing is saved here, so both files are set-aside copies; a reused name would leave just one.
  EXPECT_EQ(FilesIn(tmp.path).size(), 2u);
}

TEST_F(SettingsTest, ASaveThatCannotWriteSaysSoAndKeepsTheValues) {
  // A regular file named config makes it impossible to create anything beneath that path, even for
  // root.
  WriteFile(tmp / "config", "a file where the folder should be");
  Settings settings;
  settings.Open(file, log.Sink());
  settings.SetString("username", "bo");
  EXPECT_FALSE(settings.Save());
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_NE(log.Lines().back().find("cannot save"), std::string::npos) << log.All();
  EXPECT_EQ(settings.GetString("username"), "bo");
  EXPECT_EQ(ReadFile(tmp / "config"), "a file where the folder should be");
}

TEST_F(SettingsTest, AFileThatCannotBeReadIsNeverSavedOver) {
  // A folder stands where the file should be (permissions would not stop root, who runs CI).
  fs::create_directories(tmp / "config/settings.json/inside");
  Settings settings;
  EXPECT_FALSE(settings.Open(file, log.Sink()));
  settings.SetString("username", "bo");
  EXPECT_FALSE(settings.Save());
  EXPECT_NE(log.All().find("left as it is"), std::string::npos) << log.All();
  EXPECT_TRUE(fs::is_directory(tmp / "config/settings.json/inside"));
  EXPECT_FALSE(fs::exists(tmp / "config/settings.json.tmp"));
}

TEST_F(SettingsTest, AFifoInPlaceOfTheFileDoesNotBlockTheStart) {
  fs::create_directories(tmp / "config");
  ASSERT_EQ(::mkfifo(file.c_str(), 0600), 0);
  Settings settings;
  // Opening a FIFO for reading normally waits for a writer, so Open runs on another thread where
  // the wait can be timed.
  auto opened = std::async(std::launch::async, [&] { return settings.Open(file, log.Sink()); });
  const bool returned = opened.wait_for(std::chrono::seconds(10)) == std::future_status::ready;
  if (!returned) {
    // Release an Open that waits for a writer, so that a failure cannot hang the suite.
    int writer = ::open(file.c_str(), O_WRONLY | O_NONBLOCK);
    // The non-blocking open yields -1 if no reader is there; otherwise it lets the reader through,
    // and closing then gives it end of file.
    if (writer >= 0) ::close(writer);
  }
  EXPECT_TRUE(returned);
  // Waits for the other thread to finish, so settings and log are used by one thread from here on.
  EXPECT_FALSE(opened.get());
  EXPECT_NE(log.All().find("not a regular file"), std::string::npos) << log.All();
  settings.SetString("username", "bo");
  EXPECT_FALSE(settings.Save());
  struct stat info {};
  ASSERT_EQ(::lstat(file.c_str(), &info), 0);
  EXPECT_TRUE(S_ISFIFO(info.st_mode));
}

TEST_F(SettingsTest, ADamagedFileThatCannotBeMovedAsideIsNeverSavedOver) {
  // The aside name (the file's name and ".damaged-<time>") is longer than a name may be, so
  // the move fails; file permissions would not stop root, who runs CI.
  std::string name(255 - 4, 's');
  // 251 letters plus ".dat" make 255, still a legal name, while ".damaged-" alone would bring it
  // to 264.
  std::string path = tmp / (name + ".dat");
  WriteFile(path, "{\"username\": \"bo");
  Settings settings;
  EXPECT_FALSE(settings.Open(path, log.Sink()));
  EXPECT_NE(log.All().find("could not be moved aside"), std::string::npos) << log.All();
  settings.SetString("username", "fresh");
  EXPECT_FALSE(settings.Save());
  EXPECT_NE(log.Lines().back().find("left as it is"), std::string::npos) << log.All();
  EXPECT_EQ(ReadFile(path), "{\"username\": \"bo");
}

}  // namespace
