// The step's outputs leave in the order the step raised them, which is the order of a frame:
// the players' actions in slot order, then the player pass, the static pass in list order,
// and the rule last; and nothing reaches the host before it collects them.
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/wire/proto/RoomDataType.pb.h"
#include "players/GameRuleStop.h"
#include "players/PlayerBox.h"
#include "players/PlayerSubStateMgr.h"
#include "sim/BoxShooter.h"
#include "sim/FreshWorldContext.h"
#include "sim/JStone.h"
#include "sim/StepOutputDispatcher.h"
#include "sim/World.h"

namespace {

// Runs one frame of a small match per case and compares what a recording host was handed with the
// expected list. A case's setUp places players and boxes and returns one input byte per player;
// Frame applies the bytes, steps the world and dispatches its outputs. Outputs gather in
// world->outputs until a Dispatch hands them over, so Settle must run between setUp and Frame to
// drain what the setup raised.
constexpr uint8_t kJump = 0x04;
constexpr uint8_t kCatch = 0x08;

// A host that writes down each output as it is handed out.
class OrderHost : public IMatchHost {
 public:
  bool isIgnoreRedLight() const override { return false; }
  bool isDebug() const override { return false; }
  int currPlayerId() const override { return 0; }
  void OpenRedLightView() override {}
  // Whatever is not GetScore is logged as "time over", so an event of a third kind would show up
  // under that name.
  void SendBattleEvent(BATTLE_EVENT gEvent, int playerIdx, int, int) override {
    seen.push_back((gEvent == BATTLE_EVENT::GetScore ? "score " : "time over ") + std::to_string(playerIdx));
  }
  void PlaySound(const std::string& clipName) override { seen.push_back("sound " + clipName); }
  void OnRedLight() override { seen.push_back("red light"); }
  void RunAction(std::function<void()> action) override {
    seen.push_back("action");
    action();
  }
  std::vector<std::string> seen;
};

JStone Stone(BOX_TYPE type, Vector2 pos, int width = 1, int height = 1, int iVal1 = 0) {
  STONE_DATA data;
  data.boxType = type;
  data.iVal1 = iVal1;
  return JStone{width, height, data, pos};
}

struct Match {
  Match() {
    room.set_randidx(1);
    room.set_ival1(20);
    room.set_ival2(30);
    room.set_matchtimemax(120);
    room.set_playercount(2);
    world = std::make_unique<World>(room, host, context);
    // A floor from x -40 to 40 with its top at y 0. It is first in the static list, so boxes added
    // by a case come after it.
    world->AddStaticBox(Stone(BOX_TYPE::stone, {0.0f, -0.5f}, 80, 1));
  }
  PlayerBox* Player(Vector2 pos) {
    PlayerBox* p = world->AddPlayerBox(world->PlayerCount());
    p->pos = pos;
    p->stateMgr->ChangeState(PlayerStateType::idle);
    return p;
  }
  GameRuleStop& rule() { return static_cast<GameRuleStop&>(*world->rule); }
  // Setup's outputs (the level's views) are handed out and forgotten.
  void Settle() {
    StepOutputDispatcher::Dispatch(world->outputs.Take(), host);
    host.seen.clear();
  }
  // One frame: the bytes in slot order, the step; returns what the host was handed.
  std::vector<std::string> Frame(const std::vector<uint8_t>& bytes) {
    // Byte i goes to the player in slot i, and all actions come before the step, so their outputs
    // lead the list.
    for (size_t i = 0; i < bytes.size(); ++i) world->Player(static_cast<int>(i))->Action(bytes[i]);
    world->Update(0.02f);
    EXPECT_TRUE(host.seen.empty()) << "nothing reaches the host during the frame";
    StepOutputDispatcher::Dispatch(world->outputs.Take(), host);
    // The list is returned without being cleared: after a frame with outputs, another Frame needs
    // a Settle in between or the check for an empty list fails.
    return host.seen;
  }

  jproto::RoomInfoNotify room;
  OrderHost host;
  FreshWorldContext context;
  // Declared last, so it is destroyed before the host and context it was built with.
  std::unique_ptr<World> world;
};

TEST(StepOutputsTest, OutputsLeaveInTheOrderOfTheStep) {
  struct Case {
    const char* name;
    std::function<std::vector<uint8_t>(Match&)> setUp;  // returns the frame's bytes
    std::vector<std::string> want;
  };
  const Case cases[] = {
      {"the frame's actions in slot order: a jump, then a shot's view",
       [](Match& m) {
         m.Player({-5.0f, 0.4f});
         PlayerBox* shooter = m.Player({5.0f, 0.4f});
         // In the atk sub-state the catch byte fires a shot. The shooter has slot 1, so its
         // "action" must follow the jump of slot 0.
         shooter->subStateMgr->ChangeState(PlayerSubStateType::atk);
         return std::vector<uint8_t>{kJump, kCatch};
       },
       {"sound jump", "action"}},
      {"a shot's view before the score of the static pass",
       [](Match& m) {
         PlayerBox* shooter = m.Player({-5.0f, 0.4f});
         shooter->subStateMgr->ChangeState(PlayerSubStateType::atk);
         m.world->AddStaticBox(Stone(BOX_TYPE::triggerScore, {10.0f, 0.5f}));
         m.Player({10.0f, 0.4f});
         return std::vector<uint8_t>{kCatch, 0};
       },
       {"action", "score 1"}},
      {"the static pass in list order: a score, then a shooter's bullet, then the rule's red light",
       [](Match& m) {
         m.world->AddStaticBox(Stone(BOX_TYPE::triggerScore, {10.0f, 0.5f}));
         m.world->AddStaticBox(Stone(BOX_TYPE::shooter2left, {0.0f, 10.0f}));
         // The unchecked cast needs the shooter to be the last static box added, so this line must
         // directly follow its AddStaticBox. The raised time makes it fire in the coming step.
         static_cast<BoxShooter&>(*m.world->staticBoxList.back()).time = 100;
         m.Player({-5.0f, 0.4f});
         m.Player({10.0f, 0.4f});
         m.rule().nextRedFrame = m.rule().frameCount - 1;
         return std::vector<uint8_t>{0, 0};
       },
       {"score 1", "action", "red light"}},
      {"the red light before the end of the match time, both from the rule",
       [](Match& m) {
         m.Player({-5.0f, 0.4f});
         m.Player({5.0f, 0.4f});
         // The count stands at 1 and the red light is set for 0, so one step brings both the red
         // light and the end of the match time.
         m.rule().frameCount = 1;
         m.rule().nextRedFrame = 0;
         return std::vector<uint8_t>{0, 0};
       },
       {"red light", "time over 0"}},
  };
  for (const Case& c : cases) {
    Match m;
    std::vector<uint8_t> bytes = c.setUp(m);
    m.Settle();
    EXPECT_EQ(m.Frame(bytes), c.want) << c.name;
  }
}

}  // namespace
