/*
 * Checks log text at two levels: the quoting of a single value, then whole lines as both a
 * listener and a log file receive them. The second test changes settings shared by the whole
 * process (echo, listener, file, minimum level), so it puts them back before its checks, where a
 * failed assertion could leave early.
 */
#include <fstream>
#include <mutex>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "base/LogLine.h"

namespace {

TEST(LogLineTest, QuoteEscapesEverythingThatCouldBreakALine) {
  // The NUL row passes its length, 5, because a plain literal would end at the NUL and never test
  // it.
  struct Case {
    std::string in, out;
  } cases[] = {
      {"alice", "\"alice\""},
      {"", "\"\""},
      {"a\nINFO fake line", "\"a\\nINFO fake line\""},
      {"cr\r", "\"cr\\r\""},
      {std::string("nul\0x", 5), "\"nul\\x00x\""},
      {"esc\x1b[31m", "\"esc\\x1b[31m\""},
      {"del\x7f", "\"del\\x7f\""},
      {"q\"b\\", "\"q\\\"b\\\\\""},
      {"中文", "\"中文\""},
  };
  for (const auto& c : cases) EXPECT_EQ(LogLine::Quote(c.in), c.out);
}

TEST(LogLineTest, TaggedLineShapeLevelFilterAndFile) {
  std::mutex mutex;
  std::vector<std::string> lines;
  Log::SetEcho(false);
  int listener = Log::AddListener([&](const std::string& l) {
    std::lock_guard<std::mutex> lock(mutex);
    lines.push_back(l);
  });
  std::string path = ::testing::TempDir() + "/server-log-test.log";
  // Starts without a file, so the count of 4 below cannot include lines from an earlier run.
  std::remove(path.c_str());
  ASSERT_TRUE(Log::OpenFileAt(path));

  Log::InfoAt("lobby", 7, "login {}", Log::Quote("bob"));
  Log::DebugAt("lobby", 7, "hidden at info");
  Log::WarnAt("http", 0, "text {{0}} {}", "{0}");  // user text is an argument, never a pattern
  Log::SetMinLevel(Log::Level::Debug);
  Log::DebugAt("chat", 3, "shown");
  Log::SetMinLevel(Log::Level::Log);
  Log::WriteAt(Log::Level::Error, "relay", 9, "two\nlines");
  Log::CloseFile();
  Log::RemoveListener(listener);
  Log::SetEcho(true);

  // Five calls give four lines: the first debug call falls below the minimum level and is dropped.
  ASSERT_EQ(lines.size(), 4u);
  std::regex shape(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z INFO lobby #7 login "bob"$)");
  EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
  // An id of 0 is printed as "#-", and the doubled braces in the pattern come out as single ones.
  EXPECT_NE(lines[1].find("WARN http #- text {0} {0}"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("DEBUG chat #3 shown"), std::string::npos);
  EXPECT_NE(lines[3].find("ERROR relay #9 two\\nlines"), std::string::npos) << lines[3];

  std::ifstream in(path);
  std::string fileLine;
  int count = 0;
  while (std::getline(in, fileLine)) ++count;
  // Four lines also proves that the newline inside "two\nlines" was escaped, as a raw one would
  // make five.
  EXPECT_EQ(count, 4);
}

}  // namespace
