// The application root on the real engine: its queue, its place across scenes, a second
// root, the lost session and shutdown.
#include <atomic>
#include <memory>
#include <stdexcept>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bus/JMsg.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "session/GameMain.h"
#include "session/StringTable.h"
#include "session/UserMgr.h"
#include "tests/session/SessionFixture.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"

namespace {

using GameMainTest = SessionFixture;

// Records, at its own Update, whether the flag was already set.
class FlagProbe : public Component {
 public:
  const std::atomic<bool>* flag = nullptr;
  std::vector<bool> seen;
  void Update() override { seen.push_back(flag->load()); }
};

// Records what GameMain::instance() gives while the object is being destroyed.
class QuitProbe : public Component {
 public:
  static inline bool asked = false;
  static inline GameMain* got = nullptr;
  void OnDestroy() override {
    asked = true;
    got = GameMain::instance();
  }
};

TEST_F(GameMainTest, TheRootIsOneKeptObjectThatOutlivesSceneChanges) {
  GameMain* root = GameMain::instance();
  ASSERT_NE(root, nullptr);
  EXPECT_EQ(root->object()->name(), "_GameMain");
  EXPECT_TRUE(root->object()->isPersistent());
  EXPECT_EQ(GameMain::instance(), root);
  ASSERT_TRUE(SceneManager::LoadScene("LoginScene"));
  Frames(2);
  EXPECT_EQ(GameMain::instance(), root);
  EXPECT_FALSE(root->object()->isDestroyed());
}

TEST_F(GameMainTest, PushesFromTwoThreadsAllRunInTheNextFrameInTheirOrder) {
  GameMain* root = GameMain::instance();
  std::vector<std::pair<int, int>> ran;  // (thread, sequence); touched only by the drain
  constexpr int kEach = 500;
  std::vector<std::thread> pushers;
  for (int t = 0; t < 2; ++t) {
    pushers.emplace_back([&, t] {
      for (int i = 0; i < kEach; ++i) root->PushMainThreadFunc([&ran, t, i] { ran.emplace_back(t, i); });
    });
  }
  for (auto& p : pushers) p.join();
  EXPECT_TRUE(ran.empty());
  Frames(1);
  ASSERT_EQ(ran.size(), 2u * kEach);
  int next[2] = {0, 0};
  for (auto [t, i] : ran) EXPECT_EQ(i, next[t]++);
}

TEST_F(GameMainTest, APushDuringTheDrainRunsInTheSameFrameAfterWhatWasQueued) {
  GameMain* root = GameMain::instance();
  std::vector<std::string> ran;
  root->PushMainThreadFunc([&] {
    ran.push_back("a");
    root->PushMainThreadFunc([&] { ran.push_back("c"); });
  });
  root->PushMainThreadFunc([&] { ran.push_back("b"); });
  root->PushMainThreadFunc(nullptr);  // an empty function is skipped
  Frames(1);
  EXPECT_EQ(ran, (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(GameMainTest, AThrowingFunctionIsLoggedEndsTheDrainAndTheRestRunNextFrame) {
  GameMain* root = GameMain::instance();
  std::vector<int> ran;
  root->PushMainThreadFunc([&] { ran.push_back(1); });
  root->PushMainThreadFunc([] { throw std::runtime_error("boom"); });
  root->PushMainThreadFunc([&] { ran.push_back(3); });
  Frames(1);
  EXPECT_TRUE(Logged("main thread work: boom"));
  EXPECT_EQ(ran, std::vector<int>{1});
  Frames(1);
  EXPECT_EQ(ran, (std::vector<int>{1, 3}));
}

TEST_F(GameMainTest, TheQueueRunsBeforeAnyOtherComponentUpdates) {
  GameMain* root = GameMain::instance();
  Object* later = Object::Create("later");
  auto* probe = later->AddComponent<FlagProbe>();
  std::atomic<bool> done{false};
  probe->flag = &done;
  std::thread([&] { root->PushMainThreadFunc([&] { done = true; }); }).join();
  Frames(1);
  EXPECT_EQ(probe->seen, std::vector<bool>{true});
}

TEST_F(GameMainTest, ASecondRootReplacesTheFirstAndKeepsItsQueue) {
  GameMain* first = GameMain::instance();
  MainThreadPoster oldPoster = first->Poster();
  int removed = 0;
  JMsg::instance().ListenMsg(UserEvent::REMOVE_SELF, MsgToken(&removed), [&removed] { ++removed; });
  int queuedBefore = 0;
  oldPoster([&queuedBefore] { ++queuedBefore; });

  GameMain* second = Object::Create("placedRoot")->AddComponent<GameMain>();
  Frames(1);
  EXPECT_EQ(queuedBefore, 1);  // what waited in the older root's queue runs on the new one
  EXPECT_EQ(GameMain::instance(), second);
  EXPECT_EQ(SceneManager::FindObject("_GameMain"), nullptr);
  EXPECT_TRUE(second->object()->isPersistent());
  EXPECT_FALSE(GameMain::isAppQuit.load());

  int ran = 0;
  std::thread([&] { oldPoster([&ran] { ++ran; }); }).join();
  Frames(1);
  EXPECT_EQ(ran, 1);

  // Only the current root listens: one kick-out, one lost session.
  JMsg::instance().SendPktMsg(PKT_TYPE::KickOutNotify, {});
  EXPECT_EQ(removed, 1);
  JMsg::instance().RemoveMsg(UserEvent::REMOVE_SELF, MsgToken(&removed));
}

struct LostSessionCase {
  const char* name;
  void (*trigger)();
};

class LostSession : public SessionFixture, public ::testing::WithParamInterface<LostSessionCase> {};

TEST_P(LostSession, ShowsOneSocketErrBoxForgetsTheUserAndOkGoesBackToLogin) {
  GameMain::instance();
  SceneManager::StartEmptyScene("MainScene");
  Frames(1);
  UserMgr::instance().SetUserSelf().name = "ann";

  GetParam().trigger();
  Frames(1);

  EXPECT_EQ(UserMgr::instance().userSelf, nullptr);
  EXPECT_FALSE(UserMgr::instance().loggedIn.load());
  ASSERT_EQ(UIMgr::instance().uiTopList.size(), 1u);
  auto* box = dynamic_cast<UIMsgbox*>(UIMgr::instance().uiTopList.back());
  ASSERT_NE(box, nullptr);
  EXPECT_EQ(box->text->text, StringTable::Get("SocketErr"));
  EXPECT_FALSE(box->text->text.empty());

  ASSERT_EQ(Script("click btnYes\nwait 0.1\nexpect-scene LoginScene\n"), 0) << scriptErr;
  EXPECT_TRUE(UIMgr::instance().uiTopList.empty());
}

INSTANTIATE_TEST_SUITE_P(
    Triggers, LostSession,
    ::testing::Values(LostSessionCase{"SocketError", [] { JMsg::instance().SendMsg(SOCKET_EVENT::ERROR); }},
                      // The bytes are ignored; these decode (an unknown field is skipped), as the
                      // registry decodes every kick-out before the root sees it.
                      LostSessionCase{"KickOut",
                                      [] {
                                        JMsg::instance().SendPktMsg(PKT_TYPE::KickOutNotify, {0x08, 0x01});
                                      }}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(GameMainTest, WhatIsLeftQueuedWhenTheLastRootGoesIsDropped) {
  GameMain* root = GameMain::instance();
  // A queued call that holds a poster of the same queue, as a connection's callbacks do:
  // unless the queue is emptied, the two keep each other alive.
  auto held = std::make_shared<int>(7);
  std::weak_ptr<int> watch = held;
  MainThreadPoster poster = root->Poster();
  root->PushMainThreadFunc([held, poster] { poster([] {}); });
  held.reset();
  poster = nullptr;
  engine.reset();
  EXPECT_TRUE(watch.expired());
}

TEST_F(GameMainTest, AfterShutdownBeginsThereIsNoRootAndNoneIsMade) {
  GameMain::instance();
  Object::Create("probe")->AddComponent<QuitProbe>();
  QuitProbe::asked = false;
  engine.reset();
  EXPECT_TRUE(QuitProbe::asked);
  EXPECT_EQ(QuitProbe::got, nullptr);
  EXPECT_TRUE(GameMain::isAppQuit.load());
  EXPECT_EQ(GameMain::instance(), nullptr);
}

}  // namespace
