// Sound requests: counted per clip from any thread, silent while the relay catches up.
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bus/JMsg.h"
#include "session/GameMain.h"
#include "session/SoundMgr.h"

namespace {

TEST(SoundMgr, CountsRequestsFromSeveralThreadsAndNoneWhileCatchingUp) {
  GameMain::Init();  // SoundMgr listens for the relay's sync events
  SoundMgr& sound = SoundMgr::instance();
  const int jumpsBefore = sound.PlayCount("jump");
  const int throwsBefore = sound.PlayCount("throw");

  std::vector<std::thread> players;
  for (int t = 0; t < 4; ++t)
    players.emplace_back([&sound] {
      for (int i = 0; i < 250; ++i) sound.Play(i % 5 == 0 ? "throw" : "jump");
    });
  for (auto& p : players) p.join();
  EXPECT_EQ(sound.PlayCount("jump") - jumpsBefore, 800);
  EXPECT_EQ(sound.PlayCount("throw") - throwsBefore, 200);

  JMsg::instance().SendMsg(GameEvent::SYNC_BEGIN);
  std::thread([&sound] { sound.Play("jump"); }).join();  // the catch-up worker's request
  EXPECT_EQ(sound.PlayCount("jump") - jumpsBefore, 800);
  JMsg::instance().SendMsg(GameEvent::SYNC_END);
  sound.Play("jump");
  EXPECT_EQ(sound.PlayCount("jump") - jumpsBefore, 801);
}

}  // namespace
