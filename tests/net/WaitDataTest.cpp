// Waits for lobby answers on the engine clock, advanced by hand frame by frame.
#include <memory>

#include <gtest/gtest.h>

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "net/WaitData.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "tests/net/NetFixture.h"

namespace {

// Every test follows one path: build a WaitData, name the events that may end it, start it, send
// on the bus and poll Upt. The bus and the frame loop are reached through global access, so
// whatever a wait leaves registered outlives the local variable that created it.
class WaitDataTest : public NetFixture {
 protected:
  // Moves the engine clock on by `seconds` (frames of a quarter second: under the cap).
  void Advance(float seconds) {
    // Quarter seconds add up exactly in a float, so the frame count is exact: 29.5 takes 118
    // frames and 1.0 takes 4. A span that is no multiple of 0.25 is rounded up to a whole frame.
    for (float t = 0; t < seconds; t += 0.25f) FrameLoop::RunFrame(0.25f);
  }
};

TEST_F(WaitDataTest, AConnectOutcomeEndsTheWaitWhateverItSays) {
  for (bool outcome : {true, false}) {
    auto wait = std::make_shared<WaitData>();
    int called = 0;
    wait->WaittingForMsg<bool>(SOCKET_EVENT::CONNECT_RESULT, [&] { ++called; });
    wait->Start();
    EXPECT_FALSE(wait->Upt());
    JMsg::instance().SendMsg(SOCKET_EVENT::CONNECT_RESULT, outcome);
    EXPECT_TRUE(wait->Upt()) << outcome;
    EXPECT_EQ(called, 1);
    // Its listener is gone: a second outcome reaches nothing.
    JMsg::instance().SendMsg(SOCKET_EVENT::CONNECT_RESULT, outcome);
    EXPECT_EQ(called, 1);
  }
}

TEST_F(WaitDataTest, APacketWaitEndsOnlyOnceTheHandlersHaveRun) {
  auto wait = std::make_shared<WaitData>();
  wait->WaittingForPkt(PKT_TYPE::LoginResultNotify);
  wait->Start();
  jproto::LoginResultNotify msg;
  JMsg::instance().SendMsg(PKT_TYPE::LoginResultNotify, msg);
  JMsg::instance().SendMsg(PKT_TYPE::LoginResultNotify, PKT_EVENT::RECV_PKT);
  EXPECT_FALSE(wait->Upt()) << "the message itself and other values do not end it";
  JMsg::instance().SendMsg(PKT_TYPE::LoginResultNotify, PKT_EVENT::HANDLED);
  EXPECT_TRUE(wait->Upt());
}

TEST_F(WaitDataTest, SeveralEventsEndTheWaitAtTheFirstAndAllListenersGo) {
  auto wait = std::make_shared<WaitData>();
  int finish = 0;
  int fail = 0;
  // The calls chain on the same wait, and the last one passes no callback: an event may end the
  // wait without running anything.
  wait->WaittingForMsg(LOGIN_EVENT::LOGIN_FINISH, [&] { ++finish; })
      .WaittingForMsg(LOGIN_EVENT::LOGIN_FAIL, [&] { ++fail; })
      .WaittingForMsg<jproto::LoginResultNotify>(PKT_TYPE::LoginResultNotify);
  wait->Start();
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FAIL);
  // The event itself sets die while it is being sent; no Upt is needed in between.
  EXPECT_TRUE(wait->die);
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FINISH);
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FAIL);
  EXPECT_EQ(fail, 1);
  EXPECT_EQ(finish, 0);
}

TEST_F(WaitDataTest, ExpiryAfterThirtySecondsAndALateEventOnlyRemovesTheListeners) {
  int timeouts = 0;
  int arrived = 0;
  std::weak_ptr<WaitData> watch;
  {
    auto wait = std::make_shared<WaitData>([&] { ++timeouts; });
    wait->WaittingForMsg(LOGIN_EVENT::LOGIN_FINISH, [&] { ++arrived; });
    wait->Start();
    // Only a weak pointer leaves the block, so the test itself does not keep the wait alive.
    watch = wait;
    Advance(29.5f);
    EXPECT_FALSE(wait->Upt());
    // The clock goes from 29.5 to 30.5 seconds, which puts the two checks half a second either
    // side of the limit.
    Advance(1.0f);
    EXPECT_TRUE(wait->Upt());
    // Polling an expired wait again still says true but must not run the timeout callback twice.
    EXPECT_TRUE(wait->Upt());
    EXPECT_EQ(timeouts, 1);
  }
  // The view has let go; the bus listener keeps the wait alive until the event comes.
  ASSERT_FALSE(watch.expired());
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FINISH);
  // The arrival callback still runs after expiry, so both callbacks of one wait can fire.
  EXPECT_EQ(arrived, 1);
  EXPECT_TRUE(watch.expired()) << "End removed the last listener that held it";
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FINISH);
  EXPECT_EQ(arrived, 1);
}

TEST_F(WaitDataTest, AnEventBeforeStartIsNotNoticed) {
  auto wait = std::make_shared<WaitData>();
  wait->WaittingForMsg(LOGIN_EVENT::LOGIN_FAIL);
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FAIL);
  // The earlier event is not remembered either: after Start a new one has to be sent.
  EXPECT_FALSE(wait->Upt());
  wait->Start();
  wait->Start();  // a second start registers nothing twice
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FAIL);
  EXPECT_TRUE(wait->Upt());
}

TEST_F(WaitDataTest, ShowHandsTheWaitToTheViewOrStartsItWithoutOne) {
  std::shared_ptr<WaitData> shown;
  WaitData::SetShower([&](std::shared_ptr<WaitData> w) { shown = std::move(w); });
  auto wait = std::make_shared<WaitData>();
  wait->Show();
  EXPECT_EQ(shown, wait);
  // The shower captures a local by reference, so it must be cleared before the test returns;
  // clearing it also sets up the second half.
  WaitData::SetShower({});

  auto alone = std::make_shared<WaitData>();
  alone->WaittingForMsg(LOGIN_EVENT::LOGIN_FAIL);
  alone->Show();
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FAIL);
  EXPECT_TRUE(alone->die);
}

}  // namespace
