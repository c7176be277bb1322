// Scene-loaded notices: a LoadTrigger sends its event once, at the first frame, with its object.
#include <vector>

#include <gtest/gtest.h>

#include "bus/JMsg.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/GameMono.h"
#include "session/LoadTrigger.h"
#include "session/RoomMgr.h"
#include "session/StringTable.h"
#include "tests/session/SessionFixture.h"
#include "ui/UIMgr.h"
#include "ui/UIMsgbox.h"
#include "ui/UISync.h"

namespace {

using SceneMgrTest = SessionFixture;

TEST_F(SceneMgrTest, ALoadTriggerSendsItsEventOnceAtTheFirstFrameWithItsObject) {
  GameMain::instance();
  std::vector<Object*> main, game;
  JMsg& bus = JMsg::instance();
  // Each token is the address of the vector its handler fills. The bus outlives this test, so both
  // handlers must be removed under the same addresses before the vectors go out of scope.
  bus.ListenMsg(LOAD_EVENT::MAIN_SCENE_LOAD_OK, MsgToken(&main), [&main](Object* o) { main.push_back(o); });
  bus.ListenMsg(LOAD_EVENT::GAME_SCENE_LOAD_OK, MsgToken(&game), [&game](Object* o) { game.push_back(o); });

  Object* menu = Object::Create("menuCamera");
  // The event is set only after AddComponent returns, so a notice sent from inside that call would
  // not carry it.
  menu->AddComponent<LoadTrigger>()->loadEvent = LOAD_EVENT::MAIN_SCENE_LOAD_OK;
  EXPECT_TRUE(main.empty());  // not while it is being made: at the next frame
  // Three frames, not one: a trigger that sent again would leave a second entry.
  Frames(3);
  EXPECT_EQ(main, std::vector<Object*>{menu});
  EXPECT_TRUE(game.empty());

  bus.RemoveMsg(LOAD_EVENT::MAIN_SCENE_LOAD_OK, MsgToken(&main));
  bus.RemoveMsg(LOAD_EVENT::GAME_SCENE_LOAD_OK, MsgToken(&game));
}

TEST_F(SceneMgrTest, TheMatchSceneGetsItsHostOnTheTriggersObjectWithTheJoinBlockAndTheSyncView) {
  GameMain::instance();
  // A room the host refuses, so that nothing connects: the wiring is what is tested here.
  RoomMgr::instance().roomInfoNotify.Clear();
  // Zero players is what the host refuses, and the same 0 is formatted into the message expected
  // below.
  RoomMgr::instance().roomInfoNotify.set_playercount(0);
  RoomMgr::instance().authBytes = {2, 0, 0, 0, 8, 7};
  ASSERT_TRUE(SceneManager::LoadScene("GameScene"));
  Frames(3);

  Object* camera = SceneManager::FindObject("camera");
  ASSERT_NE(camera, nullptr);
  GameMono* host = camera->GetComponent<GameMono>();
  ASSERT_NE(host, nullptr);
  // The component on the camera must also be the one instance() hands out, already holding the
  // room's join block.
  EXPECT_EQ(GameMono::instance(), host);
  EXPECT_EQ(host->authBytes, RoomMgr::instance().authBytes);
  // The two views are looked for in separate lists: the sync view in uiList, the message box in
  // uiTopList.
  bool syncOpen = false, boxShown = false;
  for (UIBase* v : UIMgr::instance().uiList) syncOpen |= dynamic_cast<UISync*>(v) != nullptr;
  for (UIBase* v : UIMgr::instance().uiTopList)
    if (auto* box = dynamic_cast<UIMsgbox*>(v))
      boxShown = box->text->text == StringTable::Format("RoomPlayerCountErr", 0);
  EXPECT_TRUE(syncOpen);
  EXPECT_TRUE(boxShown);
  RoomMgr::instance().authBytes.clear();
}

}  // namespace

namespace {
// The comparisons are strict, so rectangles that only share an edge do not overlap: spans 0 to 10
// and 10 to 20 fail at 10 < 10.
bool Overlap(const Rect& a, const Rect& b) {
  return a.x < b.xMax() && b.x < a.xMax() && a.y < b.yMax() && b.y < a.yMax();
}

TEST_F(SceneMgrTest, TheMainMenusPingLabelStaysClearOfTheSupportButtons) {
  GameMain::instance();
  ASSERT_TRUE(SceneManager::LoadScene("MainScene"));
  Frames(3);
  Object* ping = SceneManager::FindObject("lbPing");
  ASSERT_NE(ping, nullptr);
  Rect p = ping->GetComponent<RectTransform>()->ScreenRect();
  int buttons = 0;
  for (const char* name : {"btnReport", "btnWeb", "btnSaiqian"}) {
    Object* b = SceneManager::FindObject(name);
    // The second lookup runs only while some view is open; otherwise the null pointer stops the
    // test with the button's name.
    if (!b) b = UIMgr::instance().uiList.empty() ? nullptr : Object::FindInScene(name);
    ASSERT_NE(b, nullptr) << name;
    ++buttons;
    EXPECT_FALSE(Overlap(p, b->GetComponent<RectTransform>()->ScreenRect())) << name;
  }
  EXPECT_EQ(buttons, 3);
}
}  // namespace
