// The waiting view on the headless engine: it stays while any wait lives, sweeps ended and
// expired waits in one pass, and stays above every view, across a scene change, taking the
// touches meant for what lies beneath.
#include <gtest/gtest.h>

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "tests/session/WaitingFixture.h"
#include "ui/CmdUI.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgSetting.h"
#include "ui/UIWaiting.h"

namespace {

class UIWaitingTest : public WaitingFixture {
 protected:
  static UIWaiting* View() {
    for (UIBase* v : UIMgr::instance().uiTopList) {
      if (auto* w = dynamic_cast<UIWaiting*>(v); w && !w->isDestroy) return w;
    }
    return nullptr;
  }
  // The root whose views draw last: the topmost with a canvas (the log console's root
  // draws nothing of its own).
  static Object* TopCanvasRoot() {
    auto roots = Engine::Get().RootsInDrawOrder();
    for (auto it = roots.rbegin(); it != roots.rend(); ++it)
      if ((*it)->GetComponent<Canvas>()) return *it;
    return nullptr;
  }
  // Engine time moves on in frames of a quarter second (below the frame cap).
  void Advance(float seconds) {
    for (float t = 0; t < seconds; t += 0.25f) FrameLoop::RunFrame(0.25f);
  }
};

TEST_F(UIWaitingTest, TheViewStaysWhileAnyWaitLives) {
  CmdUI::WaittingForMsg(LOGIN_EVENT::LOGIN_FAIL);
  CmdUI::WaittingForPkt(PKT_TYPE::LoginResultNotify);
  Frames(1);
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(UIWaiting::dataList.size(), 2u);

  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FAIL);
  Frames(1);
  ASSERT_NE(View(), nullptr);
  EXPECT_EQ(UIWaiting::dataList.size(), 1u);

  JMsg::instance().SendMsg(PKT_TYPE::LoginResultNotify, PKT_EVENT::HANDLED);
  Frames(2);
  EXPECT_EQ(View(), nullptr);
  EXPECT_TRUE(UIWaiting::dataList.empty());

  // Opened again later: a new view shows the same list.
  CmdUI::WaittingForRecvPkt();
  Frames(1);
  EXPECT_NE(View(), nullptr);
  JMsg::instance().SendMsg(PKT_EVENT::RECV_PKT);
  Frames(2);
  EXPECT_EQ(View(), nullptr);
}

TEST_F(UIWaitingTest, AnEndedAndAnExpiringWaitGoInTheSameSweep) {
  CmdUI::WaittingForMsg(LOGIN_EVENT::LOGIN_FINISH);  // will expire
  Advance(20.0f);
  CmdUI::WaittingForMsg<bool>(SOCKET_EVENT::CONNECT_RESULT);  // will end
  ASSERT_EQ(UIWaiting::dataList.size(), 2u);
  Advance(9.75f);
  ASSERT_EQ(UIWaiting::dataList.size(), 2u);
  // Within one frame: the outcome arrives, and the older wait passes its deadline.
  JMsg::instance().SendMsg(SOCKET_EVENT::CONNECT_RESULT, false);
  FrameLoop::RunFrame(0.3f);
  EXPECT_TRUE(UIWaiting::dataList.empty());
  EXPECT_EQ(View(), nullptr) << "closed by that sweep";
}

TEST_F(UIWaitingTest, StaysAboveEveryViewAcrossASceneChangeAndTakesTheirTouches) {
  UIMsgSetting* beneath = UIMgr::instance().OpenUI<UIMsgSetting>();
  ASSERT_NE(beneath, nullptr);
  Handle<Object> beneathObj(beneath->object());
  CmdUI::WaittingForMsg(LOGIN_EVENT::LOGIN_FAIL);
  Frames(1);
  Handle<Object> waiting(View()->object());
  ASSERT_TRUE(waiting);
  EXPECT_EQ(TopCanvasRoot(), waiting->parent());

  ASSERT_EQ(Script("click btnClose\nwait 0.1\n"), 0) << scriptErr;
  EXPECT_TRUE(beneathObj) << "the blocker took the touch";

  SceneManager::LoadScene("LoginScene");
  Frames(2);
  ASSERT_TRUE(waiting) << "kept across the scene change";
  EXPECT_EQ(TopCanvasRoot(), waiting->parent());
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FAIL);
  Frames(2);
  EXPECT_FALSE(waiting);
}

TEST_F(UIWaitingTest, AMessageBoxOpenedDuringAWaitCanBePressedAndTheWaitGoesOn) {
  int ok = 0;
  CmdUI::WaittingForMsg(LOGIN_EVENT::LOGIN_FAIL);
  Frames(1);
  CmdUI::ShowMsgbox("what happened", [&] { ++ok; });
  Frames(1);
  ASSERT_EQ(Script("click btnYes\nwait 0.1\n"), 0) << scriptErr;
  EXPECT_EQ(ok, 1) << "the waiting view covered the box";
  EXPECT_NE(View(), nullptr) << "the wait itself goes on";
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FAIL);
  Frames(2);
  EXPECT_EQ(View(), nullptr);
}

}  // namespace
