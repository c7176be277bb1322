// The game's own relay client (its transport threads, join block and frame cutting) against
// this relay, two players in one room: both learn their slots, step the same frames, and see
// each other's input.
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "net/wire/JoinBlock.h"
#include "relay/Relay.h"
#include "tests/server/RelayFixture.h"

namespace {

using Bytes = std::vector<uint8_t>;

struct Player {
  Player() : relay(false, Hooks()) {}
  RelayHooks Hooks() {
    RelayHooks h;
    h.pushMainThreadFunc = [this](std::function<void()> fn) {
      std::lock_guard<std::mutex> g(lock);
      queued.push_back(std::move(fn));
    };
    return h;
  }
  // One fixed step of the match host: the main-thread queue, then the relay poll.
  void Step() {
    std::vector<std::function<void()>> run;
    {
      std::lock_guard<std::mutex> g(lock);
      run.swap(queued);
    }
    for (auto& fn : run) fn();
    relay.Update();
  }
  std::mutex lock;
  std::vector<std::function<void()>> queued;
  std::vector<Bytes> frames;
  Relay relay;
};

TEST_F(RelayFixture, TheGamesRelayClientPlaysAgainstIt) {
  Room room = Open(2);
  Player p[2];
  for (int s = 0; s < 2; ++s) {
    p[s].relay.Init(
        "127.0.0.1", port, 1, 2, [&p, s](const Bytes& f) { p[s].frames.push_back(f); },
        JoinBlock::Build(room.tokens[static_cast<size_t>(s)], room.uid));
  }
  auto stepUntil = [&](auto done) {
    for (int i = 0; i < 5000 && !done(); ++i) {
      p[0].Step();
      p[1].Step();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
  };
  stepUntil([&] { return p[0].frames.size() == 1 && p[1].frames.size() == 1; });
  ASSERT_EQ(p[0].relay.GetId(), 0);
  ASSERT_EQ(p[1].relay.GetId(), 1);

  p[1].relay.Send({0x05});
  WaitLatest(room, 1, 0x05);
  Advance(1000);
  stepUntil([&] { return p[0].frames.size() == 31 && p[1].frames.size() == 31; });
  ASSERT_EQ(p[0].frames.size(), 31u);
  EXPECT_EQ(p[0].frames, p[1].frames);
  EXPECT_EQ(p[0].frames.front(), (Bytes{0, 0}));
  EXPECT_EQ(p[0].frames.back(), (Bytes{0, 0x05}));
  for (auto& x : p) x.relay.Destory();
}

}  // namespace
