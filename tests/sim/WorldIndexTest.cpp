// The world's index against the full walk: the same worlds fed the same frames must leave
// every box with the same bits after every step, and the index must never have been out of
// date when it was asked.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "net/wire/proto/RoomDataType.pb.h"
#include "players/AtkDataMgr.h"
#include "players/PlayerBox.h"
#include "sim/BulletBox.h"
#include "sim/JStone.h"
#include "tests/sim/BoxBits.h"
#include "tests/sim/LevelFixture.h"
#include "tests/sim/RecordingHost.h"

namespace {

struct Rng {
  uint32_t s;
  uint32_t Next() {
    s ^= s << 13;
    s ^= s >> 17;
    s ^= s << 5;
    return s;
  }
  int Range(int lo, int hi) { return lo + static_cast<int>(Next() % static_cast<uint32_t>(hi - lo + 1)); }
  bool Chance(int percent) { return static_cast<int>(Next() % 100u) < percent; }
};

// A box whose hooks do, at random but the same in every run, what boxes may do in the middle
// of a step: move or resize itself, switch its enable, take a speed, fire a bullet, die. Some
// are not static: they fall, collide and push like a player, from the static list.
class RestlessBox : public Box {
 public:
  RestlessBox(Vector2 pos, bool isStatic, World& w, uint32_t seed)
      : Box(pos, 0.5f, 0.5f, isStatic, w, STONE_DATA{}), rng{seed | 1u} {
    canPush = (seed & 2u) != 0;
  }
  void Upt() override {
    uint32_t r = rng.Next();
    float step = static_cast<float>(static_cast<int>((r >> 8) % 9u) - 4) * 0.25f;
    switch (r % 24u) {
      case 0: pos.x = pos.x + step; break;
      case 1: pos.y = pos.y + step; break;
      case 2: enable = !enable; break;
      case 3: rwidth = 0.25f * static_cast<float>(1 + (r >> 8) % 8u); break;
      case 4: rheight = 0.25f * static_cast<float>(1 + (r >> 8) % 6u); break;
      case 5: speed = Vector2{step * 4.0f, step * 2.0f}; break;
      case 6:
        if ((r >> 8) % 6u == 0) Destory();
        break;
      case 7: {
        auto bullet = std::make_unique<BulletBox>(pos, 0.25f, 0.25f, true, world, STONE_DATA{});
        bullet->SetToLeft(((r >> 8) & 1u) != 0);
        bullet->speed = bullet->speed * static_cast<float>(1 + (r >> 9) % 20u);
        bullet->AddIgnoreBox(this);
        world.AddStaticBox(std::move(bullet));
        break;
      }
      default: break;
    }
  }
  Rng rng;
};

// A random level: stones on whole-number edges (so that edges fall on the grid's cell
// borders and boxes touch exactly), floors, conveyors, jump pads, score and flash triggers,
// random items, shooters, broadcasters with the movers they drive, bullets laid in the level,
// and restless boxes.
struct RandomLevel {
  explicit RandomLevel(uint32_t seed) {
    Rng rng{seed * 2654435761u + 12345u};
    players = rng.Range(1, 32);
    room.set_randidx(rng.Range(0, 20));
    room.set_ival1(rng.Range(2, 6));
    room.set_ival2(rng.Range(3, 8));
    room.set_matchtimemax(rng.Range(20, 200));
    room.set_playercount(players);
    JStone birth;
    birth.data.boxType = BOX_TYPE::birthPoint;
    birth.pos = {static_cast<float>(rng.Range(-6, 6)), static_cast<float>(rng.Range(0, 4))};
    stones.push_back(birth);
    for (int i = 0, floors = rng.Range(2, 6); i < floors; ++i) {
      int w = rng.Range(4, 30);
      int left = rng.Range(-24, 10);
      stones.push_back(MakeStone(
          {BOX_TYPE::stone,
           {static_cast<float>(left) + static_cast<float>(w) * 0.5f, static_cast<float>(rng.Range(-4, 0)) - 0.5f},
           w,
           1}));
    }
    int count = rng.Range(5, 90);
    for (int i = 0; i < count; ++i) {
      int w = rng.Range(1, 6), h = rng.Range(1, 3);
      int left = rng.Range(-24, 20), bottom = rng.Range(-4, 12);
      Vector2 pos{static_cast<float>(left) + static_cast<float>(w) * 0.5f,
                  static_cast<float>(bottom) + static_cast<float>(h) * 0.5f};
      int kind = rng.Range(0, 99);
      StoneSpec s{BOX_TYPE::stone, pos, w, h};
      int sign = rng.Range(1, 3);
      if (kind < 45) {
        // a plain stone
      } else if (kind < 52) {
        s.type = BOX_TYPE::transpot;
        s.iVal1 = rng.Range(0, 1);
      } else if (kind < 58) {
        s.type = BOX_TYPE::triggerJump;
      } else if (kind < 62) {
        s.type = BOX_TYPE::triggerScore;
      } else if (kind < 66) {
        s.type = BOX_TYPE::triggerFlash;
        s.vec = {static_cast<float>(rng.Range(-20, 20)), static_cast<float>(rng.Range(0, 10))};
      } else if (kind < 72) {
        s.type = BOX_TYPE::randomItem;
        s.iVal1 = rng.Range(0, 2);
      } else if (kind < 80) {
        s.type = rng.Chance(50) ? BOX_TYPE::shooter2left : BOX_TYPE::shooter2right;
        s.iVal1 = rng.Range(0, 1);
      } else if (kind < 85) {
        s.type = BOX_TYPE::broadcaster;
        s.iVal1 = sign;
      } else if (kind < 93) {
        s.type = BOX_TYPE::lsnmover;
        s.iVal1 = sign;
        s.iVal2 = rng.Range(1, 60);
        s.vec = {pos.x + static_cast<float>(rng.Range(-6, 6)), pos.y + static_cast<float>(rng.Range(-6, 6))};
      } else {
        s.type = BOX_TYPE::bullet;
      }
      stones.push_back(MakeStone(s));
    }
    restless = rng.Range(0, 8);
    frameSeed = rng.Next();
  }

  int players;
  int restless;
  uint32_t frameSeed;
  jproto::RoomInfoNotify room;
  std::vector<JStone> stones;
};

// Plays a level for `frames` frames in one mode and returns the bits after every step.
std::vector<WorldBits> Play(const RandomLevel& level, int frames, bool fullWalk, int* repairs) {
  // Every run starts from the same attack records: they are process-wide and a run spends them.
  std::shared_ptr<ATK_DATA> normal = AtkDataMgr::instance().GetData(ATK_TYPE::normal);
  std::shared_ptr<ATK_DATA> ice = AtkDataMgr::instance().GetData(ATK_TYPE::ice);
  static_cast<ATK_DATA&>(*normal) = ATK_DATA_NORMAL();
  static_cast<ATK_DATA&>(*ice) = ATK_DATA_ICE();

  RecordingHost host;
  host.debug = true;
  World world(level.room, host, WorldContext::Process());
  host.world = &world;
  world.useFullWalk = fullWalk;
  world.checkIndex = !fullWalk;
  for (const JStone& s : level.stones) world.AddStaticBox(s);
  Rng rng{level.frameSeed | 1u};
  for (int i = 0; i < level.restless; ++i) {
    Vector2 pos{static_cast<float>(rng.Range(-20, 20)), static_cast<float>(rng.Range(-2, 10))};
    world.AddStaticBox(std::make_unique<RestlessBox>(pos, rng.Chance(50), world, rng.Next()));
  }
  for (int id = 0; id < level.players; ++id) world.AddPlayerBox(id);
  host.RunActions();

  static const uint8_t kinds[] = {0x02, 0x02, 0x02, 0x06, 0x01, 0x01, 0x05, 0x0a,
                                  0x09, 0x08, 0x10, 0x00, 0x80, 0x82, 0x03};
  std::vector<uint8_t> held(static_cast<size_t>(level.players), 0);
  std::vector<int> left(static_cast<size_t>(level.players), 0);
  std::vector<WorldBits> out;
  out.reserve(static_cast<size_t>(frames));
  for (int f = 0; f < frames; ++f) {
    for (int id = 0; id < level.players; ++id) {
      size_t p = static_cast<size_t>(id);
      if (left[p] == 0) {
        held[p] = kinds[rng.Next() % sizeof kinds];
        left[p] = rng.Range(1, 30);
        // Now and then a player takes up its attack and fires while D is held.
        if ((held[p] & 0x08) != 0 && rng.Chance(30)) {
          world.Player(id)->subStateMgr->ChangeState(PlayerSubStateType::atk);
        }
      }
      --left[p];
      world.Player(id)->Action(held[p]);
    }
    world.Update(0.02f);
    host.RunActions();
    out.push_back(TakeBits(world));
    Box::ViewOp op;
    for (Box* box : world.alllist()) {
      while (box->TakeOp(op)) {}
    }
    world.ReleaseRetired();
  }
  if (repairs != nullptr) *repairs = world.indexRepairs;
  return out;
}

TEST(WorldIndexTest, RandomWorldsStepTheSameBitsWithTheIndexAsWithTheWalk) {
  // What the runs went through, so that a generator gone quiet does not pass unnoticed.
  int landed = 0, sideHits = 0, died = 0, bullets = 0;
  for (uint32_t seed = 1; seed <= 24; ++seed) {
    RandomLevel level(seed);
    int frames = seed % 4 == 0 ? 3000 : 800;
    int repairs = 0;
    std::vector<WorldBits> indexed = Play(level, frames, false, &repairs);
    std::vector<WorldBits> walked = Play(level, frames, true, nullptr);
    std::string diff = FirstDifference(indexed, walked);
    ASSERT_EQ(diff, "") << "seed " << seed << ", " << level.players << " players, " << level.stones.size() << " stones";
    EXPECT_EQ(repairs, 0) << "seed " << seed << ": the index was out of date when asked";
    for (const WorldBits& step : walked) {
      for (const BoxBits& b : step) {
        landed += b.bottom ? 1 : 0;
        sideHits += (b.left || b.right) ? 1 : 0;
        died += b.die ? 1 : 0;
        bullets += b.type == static_cast<int32_t>(BOX_TYPE::bullet) ? 1 : 0;
      }
    }
  }
  EXPECT_GT(landed, 0);
  EXPECT_GT(sideHits, 0);
  EXPECT_GT(died, 0);
  EXPECT_GT(bullets, 0);
}

// Small worlds that show one rule each, run in both modes.
struct Case {
  const char* name;
  std::function<void(Level&)> setup;
  std::function<void(World&)> expect;
};

void RunBothModes(const Case& c) {
  std::vector<WorldBits> runs[2];
  for (int mode = 0; mode < 2; ++mode) {
    Level level;
    level.world->useFullWalk = mode == 1;
    level.world->checkIndex = mode == 0;
    c.setup(level);
    level.Step();
    runs[mode].push_back(TakeBits(*level.world));
    c.expect(*level.world);
    EXPECT_EQ(level.world->indexRepairs, 0) << c.name;
  }
  EXPECT_EQ(FirstDifference(runs[0], runs[1]), "") << c.name;
}

TEST(WorldIndexTest, CollisionEndsWithTheFlagsOfTheLastBoxOfTheCombinedOrder) {
  const Case cases[] = {
      {"the stone it lands on is the last box: the landing shows",
       [](Level& l) {
         l.Add({BOX_TYPE::stone, {30, 20}, 1, 1});
         l.Floor();
         l.Player({0, 0.38f})->speed = {0, -1};
       },
       [](World& w) { EXPECT_TRUE(w.Player(0)->hitBottom); }},
      {"a far stone after it clears the flags",
       [](Level& l) {
         l.Floor();
         l.Add({BOX_TYPE::stone, {30, 20}, 1, 1});
         l.Player({0, 0.38f})->speed = {0, -1};
       },
       [](World& w) { EXPECT_FALSE(w.Player(0)->hitBottom); }},
      {"a disabled stone after it does not count",
       [](Level& l) {
         l.Floor();
         l.Add({BOX_TYPE::stone, {30, 20}, 1, 1})->enable = false;
         l.Player({0, 0.38f})->speed = {0, -1};
       },
       [](World& w) { EXPECT_TRUE(w.Player(0)->hitBottom); }},
      {"with nothing enabled but itself the flags stay as they were",
       [](Level& l) {
         l.Add({BOX_TYPE::stone, {30, 20}, 1, 1})->enable = false;
         PlayerBox* p = l.Player({0, 5});
         p->hitLeft = true;
       },
       [](World& w) { EXPECT_TRUE(w.Player(0)->hitLeft); }},
      {"another player last clears the flags",
       [](Level& l) {
         l.Floor();
         l.Player({0, 0.38f})->speed = {0, -1};
         l.Player({10, 5});
       },
       [](World& w) { EXPECT_FALSE(w.Player(0)->hitBottom); }},
  };
  for (const Case& c : cases) RunBothModes(c);
}

TEST(WorldIndexTest, BoxesAfterAHitAreTakenForWhereTheHitPutTheBox) {
  // Sunk into the floor and running right: the lift puts the player level with a wall that
  // it could not reach where it was, and the wall comes after the floor in the list.
  const Case c{"lifted into a wall",
               [](Level& l) {
                 l.Floor();
                 l.Add({BOX_TYPE::stone, {0.75f, 1.0f}, 1, 1});
                 PlayerBox* p = l.Player({0, -0.3f});
                 p->speed = {2, -1};
               },
               [](World& w) {
                 PlayerBox* p = w.Player(0);
                 EXPECT_TRUE(p->hitRight);
                 EXPECT_EQ(p->speed.x, 0.0f);
                 EXPECT_EQ(p->pos.x, (0.75f - 0.5f) - 0.3f);
               }};
  RunBothModes(c);
}

TEST(WorldIndexTest, ADeadBoxLeavesTheCombinedOrderWhenThePassReachesItAndTheListInOrder) {
  Level level;
  World& w = *level.world;
  std::vector<Box*> seen;
  class Watcher : public Box {
   public:
    Watcher(World& w_, std::vector<Box*>& seen_) : Box({0, 50}, 0.1f, 0.1f, true, w_, STONE_DATA{}), seen(seen_) {}
    void Upt() override {
      seen = world.alllist();
      // A box appended now runs in this pass and stays after the survivors.
      if (!fired) world.AddStaticBox(std::make_unique<Box>(Vector2{5, 50}, 0.1f, 0.1f, true, world, STONE_DATA{}));
      fired = true;
    }
    std::vector<Box*>& seen;
    bool fired = false;
  };
  std::vector<Box*> kept;
  for (int i = 0; i < 6; ++i) {
    Box* b =
        w.AddStaticBox(std::make_unique<Box>(Vector2{static_cast<float>(i), 50}, 0.1f, 0.1f, true, w, STONE_DATA{}));
    if (i % 2 == 0) {
      b->Destory();
    } else {
      kept.push_back(b);
    }
  }
  Box* watcher = w.AddStaticBox(std::make_unique<Watcher>(w, seen));
  Box* late = w.AddStaticBox(std::make_unique<Box>(Vector2{9, 50}, 0.1f, 0.1f, true, w, STONE_DATA{}));
  late->Destory();
  level.Step();
  // The watcher saw the dead boxes before it gone and the one after it still there.
  std::vector<Box*> expectSeen = kept;
  expectSeen.push_back(watcher);
  expectSeen.push_back(late);
  EXPECT_EQ(seen, expectSeen);
  // The survivors in their order, then the box the watcher appended.
  ASSERT_EQ(w.staticBoxList.size(), kept.size() + 2);
  for (size_t i = 0; i < kept.size(); ++i) EXPECT_EQ(w.staticBoxList[i].get(), kept[i]);
  EXPECT_EQ(w.staticBoxList[kept.size()].get(), watcher);
  EXPECT_EQ(w.staticBoxList[kept.size() + 1]->pos.x, 5.0f);
}

TEST(WorldIndexTest, BoxesMovedBetweenStepsAreFoundWhereTheyAreNow) {
  Level level;
  World& w = *level.world;
  Box* stone = level.Add({BOX_TYPE::stone, {0, -0.5f}, 2, 1});
  Box box({0, 0.4f}, 0.3f, 0.4f, false, w, STONE_DATA{});
  EXPECT_TRUE(box.CheckStand());
  // Far away, beyond the grid the index was laid out for, reported by whoever moved it.
  stone->pos = {500, -0.5f};
  w.BoxMoved(*stone);
  EXPECT_FALSE(box.CheckStand());
  box.pos = {500, 0.4f};
  EXPECT_TRUE(box.CheckStand());
  stone->rwidth = 0.1f;
  stone->pos = {500.35f, -0.5f};
  w.BoxMoved(*stone);
  EXPECT_FALSE(box.CheckStand()) << "narrowed out from under the sample points";
  // Moved by its own integration, called by hand: boxes report their own moves.
  stone->rwidth = 0.5f;
  stone->speed = {-25000.0f, 0.0f};  // back to 0 in one step of 0.02
  stone->HandleMove(0.02f);
  box.pos = {0, 0.4f};
  EXPECT_TRUE(box.CheckStand()) << "moved by HandleMove";
  stone->speed = {0, 0};
  stone->pos = {500.35f, -0.5f};
  w.BoxMoved(*stone);
  // Not reported: a step looks at every box before anything else.
  stone->rwidth = 5.0f;
  stone->pos = {500, -0.5f};
  level.Step();
  box.pos = {500, 0.4f};
  EXPECT_TRUE(box.CheckStand()) << "seen by the step";
  w.staticBoxList.clear();
  EXPECT_FALSE(box.CheckStand()) << "a list emptied by hand";
}

TEST(WorldIndexTest, SwitchingFromTheWalkBetweenStepsKeepsTheAnswersTrue) {
  // With the walk nothing keeps the index up to date; the first question after it looks again.
  Level level;
  World& w = *level.world;
  Box* stone = level.Add({BOX_TYPE::stone, {0, -0.5f}, 2, 1});
  Box box({0, 0.4f}, 0.3f, 0.4f, false, w, STONE_DATA{});
  EXPECT_TRUE(box.CheckStand());
  w.useFullWalk = true;
  stone->speed = {500.0f, 0.0f};
  level.Step();
  stone->speed = {0, 0};
  w.useFullWalk = false;
  EXPECT_FALSE(box.CheckStand()) << "the stone moved 10 units while the walk ran";
  box.pos = stone->pos + Vector2{0, 0.9f};
  EXPECT_TRUE(box.CheckStand());
}

TEST(WorldIndexTest, CheckingFindsABoxMovedBehindTheWorldsBack) {
  // A box that moves another static box from its own move without telling the world, then
  // asks the world something: the check finds the index out of date, and so it does for a
  // stone moved between steps and not reported.
  Level level;
  World& w = *level.world;
  w.checkIndex = true;
  Box* floor = level.Floor();
  class Mover : public Box {
   public:
    Mover(World& w_, Box* target_) : Box({0, 50}, 0.1f, 0.1f, true, w_, STONE_DATA{}), target(target_) {}
    void OnMoveOver() override {
      target->pos.y = target->pos.y + 0.5f;
      CheckStand();
    }
    Box* target;
  };
  w.AddStaticBox(std::make_unique<Mover>(w, floor));
  level.Step();
  EXPECT_EQ(w.indexRepairs, 1);
  floor->pos.x = 3.0f;
  Box box({0, 0.4f}, 0.3f, 0.4f, false, w, STONE_DATA{});
  box.CheckStand();
  EXPECT_EQ(w.indexRepairs, 2);
}

}  // namespace
