// Scene-loaded notices: a LoadTrigger sends its event once, at the first frame, with its object.
#include "session/LoadTrigger.h"

#include <gtest/gtest.h>

#include <vector>

#include "bus/JMsg.h"
#include "tests/session/SessionFixture.h"

namespace {

using SceneMgrTest = SessionFixture;

TEST_F(SceneMgrTest, ALoadTriggerSendsItsEventOnceAtTheFirstFrameWithItsObject) {
  GameMain::instance();
  std::vector<Object*> main, game;
  JMsg& bus = JMsg::instance();
  bus.ListenMsg(LOAD_EVENT::MAIN_SCENE_LOAD_OK, MsgToken(&main), [&main](Object* o) { main.push_back(o); });
  bus.ListenMsg(LOAD_EVENT::GAME_SCENE_LOAD_OK, MsgToken(&game), [&game](Object* o) { game.push_back(o); });

  Object* menu = Object::Create("menuCamera");
  menu->AddComponent<LoadTrigger>()->loadEvent = LOAD_EVENT::MAIN_SCENE_LOAD_OK;
  EXPECT_TRUE(main.empty());  // not while it is being made: at the next frame
  Frames(3);
  EXPECT_EQ(main, std::vector<Object*>{menu});
  EXPECT_TRUE(game.empty());

  bus.RemoveMsg(LOAD_EVENT::MAIN_SCENE_LOAD_OK, MsgToken(&main));
  bus.RemoveMsg(LOAD_EVENT::GAME_SCENE_LOAD_OK, MsgToken(&game));
}

}  // namespace
