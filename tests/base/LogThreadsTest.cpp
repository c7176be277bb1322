// The log from several threads: a listener's owner may go as soon as removal returns.
#include <atomic>
#include <chrono>
#include <string>
#include <thread>

#include <gtest/gtest.h>

#include "base/Log.h"

namespace {

// Three flags fix the order: the writer is held inside the listener before removal starts, and
// removal may return only once the listener is let go.
TEST(LogThreads, RemovalWaitsForACallInProgressOnAnotherThread) {
  Log::SetEcho(false);
  std::atomic<bool> inListener{false};
  std::atomic<bool> release{false};
  std::atomic<bool> removalReturned{false};
  int handle = Log::AddListener([&](const std::string& line) {
    // Other lines pass straight through, so only the writer's call is held.
    if (line != "slow") return;
    inListener = true;
    while (!release) std::this_thread::yield();
  });
  std::thread writer([] { Log::Info("slow"); });
  while (!inListener) std::this_thread::yield();
  std::thread remover([&] {
    Log::RemoveListener(handle);
    removalReturned = true;
  });
  // However the threads are scheduled, removal cannot have returned while the call runs.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  // EXPECT, not ASSERT: leaving the test here would destroy threads that are still joinable, which
  // ends the program.
  EXPECT_FALSE(removalReturned.load());
  // Must come before the joins, since the writer spins until it is set and the remover waits for
  // the writer's call.
  release = true;
  writer.join();
  remover.join();
  EXPECT_TRUE(removalReturned.load());
  Log::SetEcho(true);
}

TEST(LogThreads, LinesFromManyThreadsAllArriveWhole) {
  Log::SetEcho(false);
  std::atomic<int> count{0};
  std::atomic<int> broken{0};
  int handle = Log::AddListener([&](const std::string& line) {
    if (line.rfind("line ", 0) != 0) return;
    // Thread numbers 0 to 3 take one digit and {1:03} pads 0 to 249 to three, so each whole line
    // has 10 characters.
    if (line.size() != std::string("line 0-000").size()) ++broken;
    ++count;
  });
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t) {
    threads.emplace_back([t] {
      for (int i = 0; i < 250; ++i) Log::Info("line {0}-{1:03}", t, i);
    });
  }
  for (auto& th : threads) th.join();
  Log::RemoveListener(handle);
  // 4 threads times 250 lines.
  EXPECT_EQ(count.load(), 1000);
  EXPECT_EQ(broken.load(), 0);
  Log::SetEcho(true);
}

}  // namespace
