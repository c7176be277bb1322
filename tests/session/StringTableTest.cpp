// The string table: its line rules, missing keys, run-time formatting, and the bundled table.
#include <fstream>
#include <iterator>
#include <set>

#include <gtest/gtest.h>

#include "session/ConfigSettings.h"
#include "session/StringTable.h"
#include "tests/session/SessionFixture.h"

namespace {

// The name becomes part of the test's name, where the test library takes only letters, digits and
// underscores.
struct LineCase {
  const char* name;
  const char* text;
  StringTable::Dict expected;
};

// No engine fixture is needed, since Parse works on the text alone.
class StringTableLines : public ::testing::TestWithParam<LineCase> {};

TEST_P(StringTableLines, Parse) { EXPECT_EQ(StringTable::Parse(GetParam().text), GetParam().expected); }

// In the last case the doubled backslash puts a backslash and an n into the text, which the parser
// turns into a line feed, while the real line feed ends the line. One line therefore gives the
// single value "one", "two", each followed by a line feed.
INSTANTIATE_TEST_SUITE_P(
    Rules, StringTableLines,
    ::testing::Values(LineCase{"SplitsAtTheFirstEquals", "a=b=c\n", {{"a", "b=c"}}},
                      LineCase{"EmptyValue", "key=\n", {{"key", ""}}},
                      LineCase{"LeadingEqualsAddsNothing", "=value\n", {}},
                      LineCase{"NoEqualsAddsNothing", "just text\n", {}}, LineCase{"CommentAddsNothing", "//a=b\n", {}},
                      LineCase{"CommentOnlyAtTheStart", " //a=b\n", {{" //a", "b"}}},
                      LineCase{"CarriageReturnStaysInTheValue", "a=b\r\nc=d", {{"a", "b\r"}, {"c", "d"}}},
                      LineCase{"LaterLineReplaces", "a=1\na=2\n", {{"a", "2"}}},
                      LineCase{"NothingTrimmed", " a = b \n", {{" a ", " b "}}}, LineCase{"EmptyText", "", {}},
                      LineCase{"Utf8Kept", "k=连接断开\n", {{"k", "连接断开"}}},
                      LineCase{"BackslashNIsALineFeed", "k=one\\ntwo\\n\n", {{"k", "one\ntwo\n"}}}),
    [](const auto& info) { return std::string(info.param.name); });

using StringTableTest = SessionFixture;

TEST_F(StringTableTest, TheBundledTableHoldsEveryKeyTheGameShows) {
  for (const char* key : {"SocketErr", "LoginErr", "LoginAuthErr", "UserIsNull", "RoomPlayerCountErr", "StageLoadErr"})
    EXPECT_FALSE(StringTable::Get(key).empty()) << key;
  // These texts are shown with a value filled in; without {0} the value would be dropped from the
  // message.
  for (const char* key : {"LoginErr", "RoomPlayerCountErr", "StageLoadErr"})
    EXPECT_NE(StringTable::Get(key).find("{0}"), std::string::npos) << key;
  // Parse keeps a carriage return in the value, so this holds only if the bundled text reaches it
  // without one.
  EXPECT_EQ(StringTable::Get("SocketErr").find('\r'), std::string::npos);
}

TEST_F(StringTableTest, AnAbsentKeyGivesTheEmptyTextAndAnErrorLine) {
  EXPECT_EQ(StringTable::Get("NoSuchKey"), "");
  EXPECT_TRUE(Logged("StringTableGet Err,key:NoSuchKey"));
}

TEST_F(StringTableTest, FormatFillsPlaceholders) {
  std::string filled = StringTable::Format("RoomPlayerCountErr", 256);
  EXPECT_EQ(filled.find("{0}"), std::string::npos);
  EXPECT_NE(filled.find("256"), std::string::npos);
  EXPECT_EQ(StringTable::Format("LoginErr"), StringTable::Get("LoginErr"));  // no arguments: as written
}

TEST_F(StringTableTest, ATextThatDoesNotFitItsArgumentsIsShownUnformattedAndLogged) {
  // Each text fails in its own way: an index past the single argument, an opening brace left open,
  // a closing brace alone, and an integer format for a word. One log line for each gives the 4
  // below.
  for (const char* text : {"needs {1}", "open {", "close }", "{0:d}"}) {
    SCOPED_TRACE(text);
    std::string shown;
    EXPECT_NO_THROW(shown = StringTable::FormatText("Key", text, "word"));
    EXPECT_EQ(shown, text);
  }
  EXPECT_EQ(LoggedCount("StringTable format err,key:Key"), 4);
}

// The placeholders ({0}, {1}, ...) a text uses, so that a translation asks for the same values.
std::set<std::string> Placeholders(const std::string& text) {
  // A set, so a translation may reorder or repeat the values: "{1} of {0}, {0}" gives just {0} and
  // {1}.
  std::set<std::string> found;
  for (size_t at = text.find('{'); at != std::string::npos; at = text.find('{', at + 1)) {
    size_t end = text.find('}', at);
    if (end != std::string::npos) found.insert(text.substr(at, end - at + 1));
  }
  return found;
}

TEST(StringTableFiles, TheEnglishTableHasEveryKeyOfTheChineseOneWithTheSamePlaceholders) {
  auto read = [](const char* name) {
    // Binary mode hands the bytes to Parse unchanged on every platform. A failed open is recorded
    // with EXPECT because ASSERT cannot be used in a function that returns a value.
    std::ifstream in(std::string(BP_SOURCE_DIR) + "/assets/" + name, std::ios::binary);
    EXPECT_TRUE(in) << name;
    return StringTable::Parse(std::string(std::istreambuf_iterator<char>(in), {}));
  };
  const StringTable::Dict zh = read("StringTable.txt");
  const StringTable::Dict en = read("StringTable.en.txt");
  // With an empty table the loop below would check nothing and pass.
  ASSERT_FALSE(zh.empty());
  for (const auto& [key, text] : zh) {
    auto it = en.find(key);
    if (it == en.end()) {
      ADD_FAILURE() << "no English for " << key;
      // There is no entry to read at end(), and going on lets one run report every absent key.
      continue;
    }
    EXPECT_FALSE(it->second.empty()) << key;
    EXPECT_EQ(Placeholders(it->second), Placeholders(text)) << key;
  }
  for (const auto& [key, text] : en) EXPECT_TRUE(zh.count(key)) << "English for a key the game does not have: " << key;
}

TEST_F(StringTableTest, EnglishIsShownWhenTheLanguageIsEnglishAndTheSpecTextsOtherwise) {
  EXPECT_EQ(StringTable::Get("RegHelp"), "登录框直接写你想要的用户名密码即是注册");
  ConfigSettings::LANGUAGE = "en";
  EXPECT_EQ(StringTable::Get("UI_Login"), "Log in");
  // KeyOf finds the key from the text of either language, even while English is the one shown.
  EXPECT_EQ(StringTable::KeyOf("登录"), std::optional<std::string>("UI_Login"));
  EXPECT_EQ(StringTable::KeyOf("Log in"), std::optional<std::string>("UI_Login"));
  ConfigSettings::LANGUAGE = "zh";
  EXPECT_EQ(StringTable::Get("UI_Login"), "登录");
}

}  // namespace
