// The root's main-thread queue: pushes from any thread, one drain per frame.
#include "session/GameMain.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

namespace {

TEST(GameMainQueue, PushesFromTwoThreadsAllRunInTheNextDrainInTheirOrder) {
  GameMain root;
  std::vector<std::pair<int, int>> ran;  // (thread, sequence); touched only by the drain
  constexpr int kEach = 500;
  std::vector<std::thread> pushers;
  for (int t = 0; t < 2; ++t) {
    pushers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) root.PushMainThreadFunc([&ran, t, i] { ran.emplace_back(t, i); });
    });
  }
  for (auto& p : pushers) p.join();
  EXPECT_TRUE(ran.empty());
  root.RunMainThreadFuncs();
  ASSERT_EQ(ran.size(), 2u * kEach);
  int next[2] = {0, 0};
  for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++);
}

TEST(GameMainQueue, PushesWhileDrainingRunInTheSameDrainAfterWhatWasQueued) {
  GameMain root;
  std::vector<std::string> ran;
  root.PushMainThreadFunc([&] {
    ran.push_back("a");
    root.PushMainThreadFunc([&] { ran.push_back("c"); });
  });
  root.PushMainThreadFunc([&] { ran.push_back("b"); });
  root.PushMainThreadFunc(nullptr);  // an empty function is skipped
  root.RunMainThreadFuncs();
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST(GameMainQueue, AThrowingFunctionEndsTheDrainAndTheRestRunNextFrame) {
  GameMain root;
  std::vector<int> ran;
  root.PushMainThreadFunc([&] { ran.push_back(1); });
  root.PushMainThreadFunc([] { throw std::runtime_error("boom"); });
  root.PushMainThreadFunc([&] { ran.push_back(3); });
  EXPECT_THROW(root.RunMainThreadFuncs(), std::runtime_error);
  EXPECT_EQ(ran, std::vector<int>{1});
  root.RunMainThreadFuncs();
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST(GameMainQueue, APushRacingTheDrainRunsInThisDrainOrTheNext) {
  GameMain root;
  std::atomic<bool> go{false};
  int ran = 0;
  std::thread pusher([&] {
    while (!go) {}
    for (int i = 0; i < 200; ++i) root.PushMainThreadFunc([&] { ++ran; });
  });
  go = true;
  while (ran < 200) root.RunMainThreadFuncs();
  pusher.join();
  root.RunMainThreadFuncs();
  EXPECT_EQ(ran, 200);
}

}  // namespace
