// The program's two logging calls: one line per call, numbered placeholders, listeners.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"

namespace {

class LogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    handle = Log::AddListener([this](const std::string& line) { lines.push_back(line); });
  }
  void TearDown() override {
    // The listener captures this fixture, so it must be gone before the fixture and its lines are
    // destroyed.
    Log::RemoveListener(handle);
    Log::SetEcho(true);
  }
  std::vector<std::string> lines;
  int handle = 0;
};

TEST_F(LogTest, FormatsNumberedPlaceholdersIntoOneLine) {
  Log::Info("recv:{0},{1}", 7, "x");
  // Each line break becomes two characters, a backslash and a letter, which keeps one call on one
  // line.
  Log::Err("StringTableGet Err,key:{0}", "a\nb\rc");
  Log::Info("{1}-{0}", "first", "second");
  EXPECT_EQ(lines, (std::vector<std::string>{"recv:7,x", "StringTableGet Err,key:a\\nb\\rc", "second-first"}));
}

TEST_F(LogTest, TextFromOutsideIsNeverAPattern) {
  Log::Info("k:{0}", "{0}{1}{}");
  EXPECT_EQ(lines, (std::vector<std::string>{"k:{0}{1}{}"}));
}

TEST_F(LogTest, ARemovedListenerHearsNothingMore) {
  std::vector<std::string> other;
  int h = Log::AddListener([&](const std::string& line) { other.push_back(line); });
  Log::Info("one");
  Log::RemoveListener(h);
  Log::Info("two");
  EXPECT_EQ(other, (std::vector<std::string>{"one"}));
  EXPECT_EQ(lines, (std::vector<std::string>{"one", "two"}));
}

// Removal normally waits for a running call to end; made from inside that call, it must not wait,
// or the thread would block on itself.
TEST_F(LogTest, AListenerMayRemoveItselfWhileItRuns) {
  int calls = 0;
  int self = 0;
  // The lambda captures self by reference because the handle is known only after AddListener
  // returns; a copy would still hold 0.
  self = Log::AddListener([&](const std::string&) {
    ++calls;
    Log::RemoveListener(self);
  });
  Log::Info("a");
  Log::Info("b");
  EXPECT_EQ(calls, 1);
}

}  // namespace
