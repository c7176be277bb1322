// Level stones into boxes: the class of every kind, its size, solidity and parameters.
#include <functional>
#include <string>
#include <typeinfo>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "players/AtkDataMgr.h"
#include "sim/BoxFactory.h"
#include "sim/BoxRandomItem.h"
#include "sim/BoxShooter.h"
#include "sim/Broadcaster.h"
#include "sim/BulletBox.h"
#include "sim/LsnMover.h"
#include "sim/TransportBox.h"
#include "sim/TriggerFlash.h"
#include "sim/TriggerJump.h"
#include "sim/TriggerScore.h"
#include "tests/sim/LevelFixture.h"

namespace {

// Turns level records into boxes through a World and checks what each box class makes of the
// record's fields. The table tests build a new Level for every case, so no box or host action
// carries over to the next. Where a box is expected they use Level::Add and inspect the result;
// where none is, they call AddStaticBox and look at the static list, the host's actions and the
// log. Is<T> wraps dynamic_cast as a plain function that fits into a table, and so it also accepts
// classes derived from T.
template <class T>
bool Is(const Box* b) {
  return dynamic_cast<const T*>(b) != nullptr;
}

TEST(BoxFactoryTest, EveryKindBuildsItsClassStaticWithHalfSizesAndSolidityAfterInit) {
  struct Case {
    BOX_TYPE type;
    // Plain stone is tested by typeid, because a dynamic_cast to Box would succeed for every kind
    // in the table. The two shooters share one class and are told apart by boxType alone.
    std::function<bool(const Box*)> isClass;
    // The expected enable flag. A box with enable false carries nothing that stands on it.
    bool solid;
  } cases[] = {
      {BOX_TYPE::stone, [](const Box* b) { return typeid(*b) == typeid(Box); }, true},
      {BOX_TYPE::triggerScore, Is<TriggerScore>, false},
      {BOX_TYPE::triggerJump, Is<TriggerJump>, true},
      {BOX_TYPE::bullet, Is<BulletBox>, false},
      {BOX_TYPE::shooter2left, Is<BoxShooter>, true},
      {BOX_TYPE::shooter2right, Is<BoxShooter>, true},
      {BOX_TYPE::transpot, Is<TransportBox>, true},
      {BOX_TYPE::broadcaster, Is<Broadcaster>, false},
      {BOX_TYPE::lsnmover, Is<LsnMover>, true},
      {BOX_TYPE::randomItem, Is<BoxRandomItem>, false},
      {BOX_TYPE::triggerFlash, Is<TriggerFlash>, false},
  };
  for (const Case& c : cases) {
    std::string name(EnumName(c.type));
    Level level;
    // Width 3 and height 1 must arrive as the half sizes 1.5 and 0.5. The remaining values are
    // iVal1 0, iVal2 5, the vector (1, 2) and depth 7, different enough that swapped fields would
    // show.
    Box* box = level.Add({c.type, {2.0f, -1.0f}, 3, 1, 0, 5, {1.0f, 2.0f}, 7});
    ASSERT_NE(box, nullptr) << name;
    EXPECT_TRUE(c.isClass(box)) << name;
    EXPECT_EQ(box->boxType, c.type) << name;
    EXPECT_EQ(box->enable, c.solid) << name;
    EXPECT_TRUE(box->isStatic) << name;
    EXPECT_EQ(box->pos, (Vector2{2.0f, -1.0f})) << name;
    EXPECT_EQ(box->rwidth, 1.5f) << name;
    EXPECT_EQ(box->rheight, 0.5f) << name;
    // The whole record is kept, the drawing depth included.
    EXPECT_EQ(box->stoneData.boxType, c.type) << name;
    EXPECT_EQ(box->stoneData.iVal2, 5) << name;
    EXPECT_EQ(box->stoneData.vec, (Vector2{1.0f, 2.0f})) << name;
    EXPECT_EQ(box->stoneData.depth, 7) << name;
  }
}

TEST(BoxFactoryTest, KindsThatBuildNothingAndTheUnknownOnesAreLogged) {
  struct Case {
    const char* name;
    // A plain int, so that the table can also hold numbers for which BOX_TYPE has no name; it is
    // cast when the record is made.
    int type;
    bool logged;
  } cases[] = {{"player", 10, false},
               {"upStone", 12, false},
               {"above 13", 14, true},
               {"far above", 1000, true},
               {"negative", -1, true}};
  std::vector<std::string> lines;
  // Each logged line is collected here, and the vector is cleared per case, so a count of 1 means
  // that one record causes exactly one line.
  int listener = Log::AddListener([&lines](const std::string& line) { lines.push_back(line); });
  for (const Case& c : cases) {
    lines.clear();
    Level level;
    level.world->AddStaticBox(MakeStone({static_cast<BOX_TYPE>(c.type), {2.0f, 3.0f}}));
    EXPECT_TRUE(level.world->staticBoxList.empty()) << c.name;
    EXPECT_TRUE(level.host.actions.empty()) << c.name << ": no view is asked for";
    if (c.logged) {
      ASSERT_EQ(lines.size(), 1u) << c.name;
      EXPECT_EQ(lines[0], "BuildBox: unknown box kind " + std::to_string(c.type) + " at (2, 3), no box built");
    } else {
      EXPECT_TRUE(lines.empty()) << c.name;
    }
  }
  // The listener refers to the local vector, so it must not stay registered once this function has
  // returned.
  Log::RemoveListener(listener);
}

TEST(BoxFactoryTest, SidesComeFromTheFirstParameterNotFromTheKind) {
  struct Case {
    BOX_TYPE type;
    // Only the value 1 means left. Both 0 and the negative values mean right, so the parameter is
    // neither read by its sign nor as a plain true or false, and a shooter2right with 1 shoots
    // left.
    int iVal1;
    bool toLeft;
  } cases[] = {
      {BOX_TYPE::shooter2right, 1, true}, {BOX_TYPE::shooter2left, 0, false}, {BOX_TYPE::shooter2left, -3, false},
      {BOX_TYPE::transpot, 1, true},      {BOX_TYPE::transpot, 0, false},     {BOX_TYPE::transpot, -1, false},
  };
  for (const Case& c : cases) {
    Level level;
    Box* box = level.Add({c.type, {0.0f, 0.0f}, 1, 1, c.iVal1});
    // The static casts rely on the table: every kind in it other than transpot builds a
    // BoxShooter.
    bool toLeft = c.type == BOX_TYPE::transpot ? static_cast<TransportBox*>(box)->moveToLeft
                                               : static_cast<BoxShooter*>(box)->toLeft;
    EXPECT_EQ(toLeft, c.toLeft) << EnumName(c.type) << " iVal1 " << c.iVal1;
  }
}

TEST(BoxFactoryTest, ParametersReachTheirFields) {
  Level level;
  auto* plate = level.Add<Broadcaster>({BOX_TYPE::broadcaster, {0.0f, 0.0f}, 1, 1, 4});
  EXPECT_EQ(plate->iVal, 4);

  // One record feeds four fields: iVal1 3 becomes iSign, iVal2 50 becomes timesMax, the vector
  // becomes target and the stone's own position becomes initPos. The mover starts at rest.
  auto* mover = level.Add<LsnMover>({BOX_TYPE::lsnmover, {1.0f, 2.0f}, 2, 1, 3, 50, {5.0f, 2.0f}});
  EXPECT_EQ(mover->iSign, 3);
  EXPECT_EQ(mover->timesMax, 50);
  EXPECT_EQ(mover->initPos, (Vector2{1.0f, 2.0f}));
  EXPECT_EQ(mover->target, (Vector2{5.0f, 2.0f}));
  EXPECT_FALSE(mover->isMove);

  auto* item = level.Add<BoxRandomItem>({BOX_TYPE::randomItem, {0.0f, 0.0f}, 1, 1, 1});
  EXPECT_EQ(item->atkType, ATK_TYPE::ice);
  // The record holds no 500: the cooldown limit comes from the class, while iVal1 picks only the
  // attack type.
  EXPECT_EQ(item->cdTimeMax, 500);
  EXPECT_EQ(item->GetTime(), 0);

  auto* flash = level.Add<TriggerFlash>({BOX_TYPE::triggerFlash, {0.0f, 0.0f}, 1, 1, 0, 0, {-3.0f, 7.5f}});
  EXPECT_EQ(flash->targetPos, (Vector2{-3.0f, 7.5f}));

  auto* shooter = level.Add<BoxShooter>({BOX_TYPE::shooter2left, {0.0f, 0.0f}});
  EXPECT_EQ(shooter->time, 0);

  // A bullet laid in the level flies left at base speed with no record of its own.
  auto* bullet = level.Add<BulletBox>({BOX_TYPE::bullet, {0.0f, 0.0f}});
  EXPECT_EQ(bullet->speed, (Vector2{-0.1f, 0.0f}));
  // A null atkData is thus a valid state, and code that handles bullets has to allow for it.
  EXPECT_EQ(bullet->atkData, nullptr);
  EXPECT_EQ(bullet->lifeTime, 0);
}

}  // namespace
