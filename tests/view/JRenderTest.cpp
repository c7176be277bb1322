// Every box of a real level gets the view its kind asks for, through the render bridge,
// and follows its box; views of boxes that die go away without touching a released box.
#include <algorithm>

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Object.h"
#include "players/AtkDataMgr.h"
#include "players/PlayerBox.h"
#include "sim/BoxRandomItem.h"
#include "sim/BulletBox.h"
#include "tests/view/ViewFixture.h"
#include "view/JSprite.h"
#include "view/JTimeUpt.h"
#include "view/LabelMono.h"
#include "view/Tile.h"

namespace {
class JRenderTest : public ViewFixture {};

// Looks through the whole subtree and gives null when no object has the name, so tests can tell by
// it which figure or part a view received.
Object* Child(BoxMono* view, const char* name) { return view->object()->FindDeep(name); }

TEST_F(JRenderTest, EveryBoxOfALevelGetsTheViewOfItsKind) {
  Build("stage_2", 2);
  // Players' views are made at once (world setup runs on the main thread), the level's at
  // the host's next frame.
  ASSERT_EQ(render->playerMonoList.size(), 2u);
  EXPECT_TRUE(render->staticMonoList.empty());
  HostFrame();
  // An ASSERT, because the loop below uses one index for both lists.
  ASSERT_EQ(render->staticMonoList.size(), world->staticBoxList.size());

  for (size_t i = 0; i < render->getPlayerBoxList().size(); ++i) {
    BoxMono* v = render->getPlayerBoxList()[i].get();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(static_cast<PlayerBox*>(v->box)->id, static_cast<int>(i)) << "player views are in id order";
    ASSERT_TRUE(v->sprite) << "the figure's JSprite is on its child doge";
    ASSERT_TRUE(v->label);
    EXPECT_EQ(v->label->player, v->box);
    // The view's own colour is fully transparent, so it does not cover the figure.
    EXPECT_EQ(v->color.a, 0.0f) << "players are drawn by their figure only";
  }

  for (size_t i = 0; i < render->staticMonoList.size(); ++i) {
    BoxMono* v = render->staticMonoList[i].get();
    ASSERT_NE(v, nullptr);
    Box* box = world->staticBoxList[i].get();
    EXPECT_EQ(v->box, box);
    EXPECT_EQ(v->object()->name(), std::string(EnumName(box->boxType)));
    EXPECT_EQ(v->object()->localPosition.x, box->pos.x);
    EXPECT_EQ(v->object()->localPosition.y, box->pos.y);
    Tile* tile = v->tile.get();
    ASSERT_NE(tile, nullptr);
    EXPECT_TRUE(tile->isRendered);
    // rwidth and rheight are half sizes. A box with both at 0.5 has a tile 1.0 wide, and its
    // renderer is scaled by 0.5 * 200 = 100, that is 100 per unit of height.
    EXPECT_EQ(tile->width, box->rwidth * 2.0f);
    ASSERT_NE(tile->render, nullptr);
    EXPECT_EQ(tile->render->object()->localScale.y, box->rheight * 200.0f);
    // Equality holds for depths up to 899; larger ones are capped, as
    // LevelDepthOrdersTilesAndStaysBelowTheFigures checks.
    EXPECT_EQ(tile->render->sortingOrder, box->stoneData.depth);
    switch (box->boxType) {
      case BOX_TYPE::stone:
        EXPECT_EQ(tile->render->color, (Color{0x6b / 255.0f, 0x4f / 255.0f, 0x3a / 255.0f, 1.0f}));
        break;
      case BOX_TYPE::triggerScore: EXPECT_NE(Child(v, "score"), nullptr); break;
      case BOX_TYPE::randomItem: {
        auto* t = v->object()->GetComponentInChildren<JTimeUpt>(true);
        ASSERT_NE(t, nullptr);
        // The cast goes through BoxRandomItem so that the compiler can adjust the address to the
        // ITimer part, which need not start where the Box does.
        EXPECT_EQ(t->timer, static_cast<ITimer*>(static_cast<BoxRandomItem*>(box)));
        break;
      }
      // Other kinds have just the shared checks above.
      default: break;
    }
  }
}

TEST_F(JRenderTest, ViewsFollowTheirBoxesAndTurnTheFigure) {
  Build("stage_0", 1);
  HostFrame();
  auto* player = static_cast<PlayerBox*>(world->Player(0));
  BoxMono* v = render->playerMonoList[0].get();
  // Both values are exact in binary floating point, so the position can be compared with == after
  // the frame.
  player->pos = {3.5f, 1.25f};
  player->isLeft = true;
  HostFrame();
  EXPECT_EQ(v->object()->localPosition, (Vector3{3.5f, 1.25f, 0.0f}));
  EXPECT_FALSE(v->sprite->s->flipX) << "the frames face left";
  // Turning back is checked as well, so a flip that is set once and then stays would fail.
  player->isLeft = false;
  HostFrame();
  EXPECT_TRUE(v->sprite->s->flipX);
}

TEST_F(JRenderTest, BulletDeadBeforeItsViewIsMadeGoesWithoutInitialising) {
  Build("stage_0", 1);
  HostFrame();
  auto bullet = std::make_unique<BulletBox>(Vector2{0.0f, 0.0f}, 0.25f, 0.25f, true, *world, STONE_DATA{});
  // The raw pointer is kept because the world takes ownership. The box is marked dead before any
  // frame has run, so the view pass meets a box that has already ended.
  Box* raw = world->AddStaticBox(std::move(bullet));
  raw->Destory();
  world->Update(0.02f);  // drops it from the lists; it stays retired until after the view pass
  // Counted after the update and before the frame, so the difference is this bullet's entry alone.
  size_t before = render->staticMonoList.size();
  HostFrame();
  // The view is still made and listed; it is the entry's handle that ends up empty.
  ASSERT_EQ(render->staticMonoList.size(), before + 1);
  // The handle lets go once the object is really destroyed at the end of the frame.
  EXPECT_EQ(render->staticMonoList.back().get(), nullptr);
  EXPECT_TRUE(Logged("BoxMono destroy:bullet"));
  HostFrame();  // nothing reaches the released box any more (the sanitizer build checks)
}

TEST_F(JRenderTest, BulletFigureFollowsItsAttackRecord) {
  Build("stage_0", 1);
  struct Case {
    const char* name;
    std::shared_ptr<ATK_DATA> atk;
    const char* figure;
  };
  const Case cases[] = {
      {"level stone bullet, no record", nullptr, "bullet_normal"},
      {"normal record", AtkDataMgr::instance().GetData(ATK_TYPE::normal), "bullet_normal"},
      {"ice record", AtkDataMgr::instance().GetData(ATK_TYPE::ice), "bullet_ice"},
  };
  for (const Case& c : cases) {
    auto bullet = std::make_unique<BulletBox>(Vector2{0.0f, 5.0f}, 0.25f, 0.25f, true, *world, STONE_DATA{});
    // The record is set before the bullet joins the world, so it is there when the next frame
    // makes the view and picks the figure.
    bullet->atkData = c.atk;
    world->AddStaticBox(std::move(bullet));
    HostFrame();
    // Bullets of earlier cases may still be listed; the newest view is at the back.
    BoxMono* v = render->staticMonoList.back().get();
    ASSERT_NE(v, nullptr) << c.name;
    EXPECT_NE(Child(v, c.figure), nullptr) << c.name;
  }
}

TEST_F(JRenderTest, LevelDepthOrdersTilesAndStaysBelowTheFigures) {
  Build("stage_0", 1);
  // Pairs of level depth and expected drawing order. Negative depths pass unchanged, 899 is the
  // highest order a tile gets, and 900 and INT32_MAX both end there.
  const std::pair<int, int> cases[] = {{-3, -3}, {5, 5}, {899, 899}, {900, 899}, {INT32_MAX, 899}};
  for (auto [depth, order] : cases) {
    STONE_DATA data;
    data.depth = depth;
    world->AddStaticBox(std::make_unique<Box>(Vector2{0.0f, 0.0f}, 0.5f, 0.5f, true, *world, data));
    HostFrame();
    BoxMono* v = render->staticMonoList.back().get();
    ASSERT_NE(v, nullptr);
    EXPECT_EQ(v->tile->render->sortingOrder, order) << depth;
  }
}

TEST_F(JRenderTest, OperationsQueuedBeforeTheFirstRefreshReachTheFigure) {
  Build("stage_0", 1);
  auto* player = static_cast<PlayerBox*>(world->Player(0));
  // Requested before the first host frame. The figure must still be playing it afterwards, so the
  // first refresh may neither lose the request nor put the default animation over it.
  player->SetAnima(ANIMA_TYPE::show);
  HostFrame();
  EXPECT_EQ(render->playerMonoList[0]->sprite->animaType, ANIMA_TYPE::show);
}

TEST_F(JRenderTest, HidingTheViewHidesItsLabelAndDestroyingItTakesTheLabel) {
  Build("stage_0", 1);
  HostFrame();
  BoxMono* v = render->playerMonoList[0].get();
  // Fetched while the view is alive, since the path to the label goes through the view.
  Object* label = v->label->object();
  v->SetViewActive(false);
  EXPECT_FALSE(label->activeSelf());
  v->SetViewActive(true);
  EXPECT_TRUE(label->activeSelf());
  // The handle becomes empty when the object is destroyed, so it can be asked afterwards, when the
  // raw pointer may no longer be used.
  Handle<Object> labelHandle(label);
  Object::Destroy(v->object());
  // Destruction takes effect at the end of a frame. Two frames are run, so the label may go one
  // frame after its view.
  FrameLoop::RunFrame(1.0f / 60.0f);
  FrameLoop::RunFrame(1.0f / 60.0f);
  EXPECT_FALSE(labelHandle) << "a label does not outlive its player's view";
}

// An assets folder whose figures are missing: the views still work, minus the figures.
class MissingFigureTest : public ViewFixture {
 protected:
  // The base set-up comes first and the root is replaced after it. The cache is cleared so that
  // figures loaded from the former root are not served in place of the missing ones.
  void SetUp() override {
    ViewFixture::SetUp();
    Resources::SetRoot(std::string(BP_SOURCE_DIR) + "/tests/data/view");
    Resources::ClearCache();
  }
};

TEST_F(MissingFigureTest, ViewOperationsTolerateAMissingFigure) {
  Build("stage_0", 1);
  HostFrame();
  BoxMono* v = render->playerMonoList[0].get();
  ASSERT_NE(v, nullptr);
  EXPECT_FALSE(v->sprite);
  EXPECT_TRUE(Logged("LoadResource null:boxModel/doge"));
  // These calls have no expectations of their own: the test passes when none of them reaches
  // through the empty sprite handle. Hiding and showing also cover the label's path.
  v->SetAnima(ANIMA_TYPE::jump);
  v->ResetAnima();
  v->SetSpriteVisible(false);
  v->SetViewActive(false);
  v->SetViewActive(true);
  HostFrame();
}

TEST_F(MissingFigureTest, ColourTableLaterRecordWinsMissingKindIsTransparent) {
  Build("stage_0", 1);
  HostFrame();
  const auto* dict = BoxMono::ColorDict();
  ASSERT_NE(dict, nullptr);
  // The test table writes stone twice (red, then green) and a record without a kind.
  EXPECT_EQ(dict->at(BOX_TYPE::stone), (Color{0, 1, 0, 1}));
  EXPECT_EQ(dict->count(BOX_TYPE::triggerJump), 0u);
  EXPECT_TRUE(Logged("ColorConfig ColorConfig: record 1 has no valid boxType and color"));
  for (auto& h : render->staticMonoList) {
    BoxMono* v = h.get();
    // A kind without a record gets white with alpha 0, so its box stays invisible. Handles can be
    // empty, hence the test of v.
    if (v && v->box->boxType == BOX_TYPE::triggerJump) EXPECT_EQ(v->getColor(), (Color{1, 1, 1, 0}));
  }
}
}  // namespace
