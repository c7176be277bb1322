// The one main-thread queue: what a throwing call does to the rest, and the order of calls
// posted while a drain runs.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "base/MainThreadQueue.h"

namespace {

class MainThreadQueueTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    handle = Log::AddListener([this](Log::Level level, const std::string& message, const std::string&) {
      // Level name and message are joined, so "Exception main thread work: boom" checks both the
      // level and the text "main thread work: boom".
      log.push_back(std::string(Log::LevelName(level)) + " " + message);
    });
  }
  void TearDown() override {
    Log::RemoveListener(handle);
    Log::SetEcho(true);
  }
  MainThreadQueue queue;
  std::vector<std::string> log;
  int handle = 0;
};

TEST_F(MainThreadQueueTest, AThrowingCallIsLoggedAndTheRestRunAtTheNextDrain) {
  struct Case {
    const char* name;
    std::function<void()> thrower;
    const char* logged;
  };
  const Case cases[] = {
      {"a standard exception", [] { throw std::runtime_error("boom"); }, "Exception main thread work: boom"},
      {"anything else", [] { throw 7; }, "Exception main thread work: an exception of unknown type"},
  };
  for (const Case& c : cases) {
    // Both cases share one queue and one log; the second drain below leaves the queue empty for
    // the next case.
    log.clear();
    std::vector<int> ran;
    queue.Post([&] { ran.push_back(1); });
    queue.Post(c.thrower);
    queue.Post([&] { ran.push_back(3); });
    // Starts at -1, which no drain returns, so a Drain that throws cannot pass for a count.
    int count = -1;
    EXPECT_NO_THROW(count = queue.Drain()) << c.name;
    EXPECT_EQ(count, 2) << c.name;  // the throwing call ran
    // The drain stops at the throwing call: 1 has run, 3 is still queued and is the one entry that
    // Size reports.
    EXPECT_EQ(ran, std::vector<int>{1}) << c.name;
    EXPECT_EQ(log, std::vector<std::string>{c.logged}) << c.name;
    EXPECT_EQ(queue.Size(), 1u) << c.name;
    EXPECT_EQ(queue.Drain(), 1) << c.name;  // nothing is lost
    EXPECT_EQ(ran, (std::vector<int>{1, 3})) << c.name;
  }
}

// "a" posts "c" while it runs, when "b" is already queued, so "c" goes behind "b" yet still runs
// in the same drain. The count is 3 because the null call adds nothing.
TEST_F(MainThreadQueueTest, CallsPostedDuringADrainRunInItInOrder) {
  std::vector<std::string> ran;
  queue.Post([&] {
    ran.push_back("a");
    queue.Post([&] { ran.push_back("c"); });
  });
  queue.Post(nullptr);  // skipped, not counted
  queue.Post([&] { ran.push_back("b"); });
  EXPECT_EQ(queue.Drain(), 3);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
  queue.Post([&] { ran.push_back("never"); });
  // Drops the waiting call without running it, so the next drain finds nothing to count.
  queue.Clear();
  EXPECT_EQ(queue.Drain(), 0);
}

}  // namespace
