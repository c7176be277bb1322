#pragma once
// A small level for the box-kind tests: a world with a rule that records scores, stones added
// the way a level adds them (factory, Init, static list), and players put where a test wants
// them, already in play.
#include <memory>
#include <vector>

#include "players/GameRuleTest.h"
#include "players/PlayerBox.h"
#include "sim/JStone.h"
#include "sim/World.h"
#include "tests/sim/RecordingHost.h"

// Records who scored.
class ScoreRule : public GameRuleTest {
 public:
  void SendEvent(PlayerBox* player, BATTLE_EVENT gEvent, int) override {
    if (gEvent == BATTLE_EVENT::GetScore) scorers.push_back(player->id);
  }
  std::vector<int> scorers;
};

// A stone as a test writes it: the kind first, then whatever the case needs.
struct StoneSpec {
  StoneSpec(BOX_TYPE type_ = BOX_TYPE::stone, Vector2 pos_ = {}, int width_ = 1, int height_ = 1, int iVal1_ = 0,
            int iVal2_ = 0, Vector2 vec_ = {}, int depth_ = 0)
      : type(type_),
        pos(pos_),
        width(width_),
        height(height_),
        iVal1(iVal1_),
        iVal2(iVal2_),
        vec(vec_),
        depth(depth_) {}

  BOX_TYPE type;
  Vector2 pos;
  int width;
  int height;
  int iVal1;
  int iVal2;
  Vector2 vec;
  int depth;
};

inline JStone MakeStone(const StoneSpec& s) {
  STONE_DATA data;
  data.boxType = s.type;
  data.iVal1 = s.iVal1;
  data.iVal2 = s.iVal2;
  data.vec = s.vec;
  data.depth = s.depth;
  return JStone{s.width, s.height, data, s.pos};
}

struct Level {
  // On the process-wide bus and attack records unless given others.
  explicit Level(WorldContext context = WorldContext::Process()) {
    auto r = std::make_unique<ScoreRule>();
    rule = r.get();
    world = std::make_unique<World>(std::move(r), host, context);
    host.world = world.get();
  }

  // Adds a stone as a level does; returns its box, or null when the kind builds none.
  template <class T = Box>
  T* Add(const StoneSpec& s) {
    size_t before = world->staticBoxList.size();
    world->AddStaticBox(MakeStone(s));
    if (world->staticBoxList.size() == before) return nullptr;
    return dynamic_cast<T*>(world->staticBoxList.back().get());
  }
  // A floor 80 wide whose top is at `top`.
  Box* Floor(float top = 0.0f) { return Add({BOX_TYPE::stone, {0.0f, top - 0.5f}, 80, 1}); }

  // The next player slot, placed at `pos` and in play (idle, solid).
  PlayerBox* Player(Vector2 pos) {
    PlayerBox* p = world->AddPlayerBox(world->PlayerCount());
    p->pos = pos;
    p->stateMgr->ChangeState(PlayerStateType::idle);
    return p;
  }

  // One step, and its outputs collected by the host.
  void Step() {
    world->Update(0.02f);
    host.Collect();
  }
  // One relay frame: every player's byte in slot order, then the step.
  void Frame(const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) world->Player(static_cast<int>(i))->Action(bytes[i]);
    Step();
  }

  RecordingHost host;
  ScoreRule* rule;
  std::unique_ptr<World> world;
};

// The three hooks of one box, as the world's static pass runs them.
inline void RunHooks(Box& box) {
  box.PreUpt();
  box.Upt();
  box.LaterUpt();
}
