/*
 * Checks the server log's text rules: how quoted input is escaped, and how a line is shaped,
 * filtered by level and delivered. The second test sends the same calls to a listener and a file,
 * then expects both to hold the same number of lines.
 */
#include "server/common/ServerLog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// The NUL case passes its length, 5, because a plain literal would end at the NUL.
TEST(ServerLogTest, QuoteEscapesEverythingThatCouldBreakALine) {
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
  for (const auto& c : cases) EXPECT_EQ(ServerLog::Quote(c.in), c.out);
}

TEST(ServerLogTest, LineShapeLevelFilterAndFile) {
  std::vector<std::string> lines;
  ServerLog::SetStderr(false);
  ServerLog::AddListener([&](LogLevel, const std::string& l) { lines.push_back(l); });
  std::string path = ::testing::TempDir() + "/server-log-test.log";
  std::remove(path.c_str());
  ASSERT_TRUE(ServerLog::SetFile(path));

  ServerLog::Info("lobby", 7, "login {}", ServerLog::Quote("bob"));
  ServerLog::Debug("lobby", 7, "hidden at info");
  ServerLog::Warn("http", 0, "text {{0}} {}", "{0}");  // user text is an argument, never a pattern
  ServerLog::SetMinLevel(LogLevel::Debug);
  ServerLog::Debug("chat", 3, "shown");
  ServerLog::SetMinLevel(LogLevel::Info);
  ServerLog::SetFile("");
  // The listener holds a reference to the local vector, so it must go before the test returns.
  ServerLog::ClearListeners();
  ServerLog::SetStderr(true);

  ASSERT_EQ(lines.size(), 3u);
  std::regex shape(R"(^\d{4}-\d\d-\d\dT\d\d:\d\d:\d\d\.\d{3}Z INFO lobby #7 login "bob"$)");
  EXPECT_TRUE(std::regex_match(lines[0], shape)) << lines[0];
  // Id 0 prints as "#-"; the first {0} comes from the doubled braces, the second from the
  // argument.
  EXPECT_NE(lines[1].find("WARN http #- text {0} {0}"), std::string::npos) << lines[1];
  EXPECT_NE(lines[2].find("DEBUG chat #3 shown"), std::string::npos);

  std::ifstream in(path);
  std::string fileLine;
  int count = 0;
  while (std::getline(in, fileLine)) ++count;
  // Four calls, less the Debug one made at Info level.
  EXPECT_EQ(count, 3);
}

}  // namespace
