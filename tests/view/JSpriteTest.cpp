// The player figure's animation: which requests switch, when frames advance, and what a
// figure without an animation shows. Tiles are set up once.
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Object.h"
#include "tests/view/ViewFixture.h"
#include "view/JSprite.h"
#include "view/Tile.h"

namespace {
class JSpriteTest : public ViewFixture {
 protected:
  // The figure is instantiated directly, without building a level, so the tests drive the JSprite
  // themselves and count frames from zero.
  void SetUp() override {
    ViewFixture::SetUp();
    Object* figure = Resources::Instantiate("boxModel/doge", nullptr);
    ASSERT_NE(figure, nullptr);
    sprite = figure->FindDeep("doge")->GetComponent<JSprite>();
    ASSERT_NE(sprite, nullptr);
  }
  // The frame shown, as its index in the animation playing.
  int Shown() const {
    const AnimaData& d = sprite->FindAnimaData(sprite->animaType);
    for (size_t i = 0; i < d.sprites.size(); ++i)
      if (d.sprites[i] == sprite->s->sprite) return static_cast<int>(i);
    // The renderer shows a picture from outside the current animation, as it can just after a
    // switch, before the next picture is put up.
    return -1;
  }
  void Frames(int n) {
    for (int i = 0; i < n; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
  }
  JSprite* sprite = nullptr;
};

TEST_F(JSpriteTest, FigureCarriesEveryAnimation) {
  // Animation types with their number of pictures; the frame test below relies on catchMove having
  // more than one.
  const std::pair<ANIMA_TYPE, size_t> expected[] = {
      {ANIMA_TYPE::move, 4},      {ANIMA_TYPE::idle, 2},      {ANIMA_TYPE::jump, 2},   {ANIMA_TYPE::show, 2},
      {ANIMA_TYPE::catchIdle, 2}, {ANIMA_TYPE::catchMove, 4}, {ANIMA_TYPE::beCatch, 2}};
  for (auto [type, frames] : expected) {
    const AnimaData& d = sprite->FindAnimaData(type);
    EXPECT_EQ(d.sprites.size(), frames) << d.name;
    for (auto& s : d.sprites) {
      EXPECT_EQ(s->width(), 60);
      EXPECT_EQ(s->height(), 80);
    }
  }
}

TEST_F(JSpriteTest, SwitchingRules) {
  struct Case {
    const char* name;
    ANIMA_TYPE playing;
    ANIMA_TYPE requested;
    ANIMA_TYPE after;
    bool restarted;
  };
  const Case cases[] = {
      {"run does not cut a jump short", ANIMA_TYPE::jump, ANIMA_TYPE::move, ANIMA_TYPE::jump, false},
      {"idle ends a jump", ANIMA_TYPE::jump, ANIMA_TYPE::idle, ANIMA_TYPE::idle, true},
      {"the same animation goes on", ANIMA_TYPE::move, ANIMA_TYPE::move, ANIMA_TYPE::move, false},
      {"another animation restarts", ANIMA_TYPE::move, ANIMA_TYPE::show, ANIMA_TYPE::show, true},
  };
  for (const Case& c : cases) {
    // Written straight to the fields, so the switching rules do not interfere with the starting
    // state. Index 3 is a marker: a restart sets it to 0, and a request that is ignored leaves it
    // at 3.
    sprite->animaType = c.playing;
    sprite->animaIdx = 3;
    sprite->SetAnima(c.requested);
    EXPECT_EQ(sprite->animaType, c.after) << c.name;
    EXPECT_EQ(sprite->animaIdx, c.restarted ? 0 : 3) << c.name;
  }
}

TEST_F(JSpriteTest, FramesAdvanceEveryThirdRenderedFrameAndResetRestartsTheCount) {
  Frames(1);  // starts, counts 1
  // Two switches in a row without a frame between them: the last one wins, and the count of
  // rendered frames goes on from 1 instead of starting over.
  sprite->SetAnima(ANIMA_TYPE::jump);
  sprite->SetAnima(ANIMA_TYPE::catchMove);
  Frames(2);  // count 3: frame 0
  EXPECT_EQ(Shown(), 0);
  // The count goes from 3 to 6, the next multiple of three, which brings picture 1.
  Frames(3);
  EXPECT_EQ(Shown(), 1);
  // The count is 7 when Reset sets it back. Two more frames reach 2 and leave picture 1 up; the
  // third reaches 3 and shows picture 0.
  Frames(1);
  sprite->Reset();
  Frames(2);
  EXPECT_EQ(Shown(), 1) << "nothing new before the third frame after Reset";
  Frames(1);
  EXPECT_EQ(Shown(), 0) << "Reset starts the animation over";
}

TEST_F(JSpriteTest, AnimationMissingFromTheFigureLeavesTheLastFrame) {
  // Three frames put a first picture up, so there is one to keep.
  Frames(3);
  auto last = sprite->s->sprite;
  ASSERT_NE(last, nullptr);
  // Takes the animation's data away, so the request below names a type the figure does not have.
  std::erase_if(sprite->animaDataList, [](const AnimaData& d) { return d.animaType == ANIMA_TYPE::show; });
  sprite->SetAnima(ANIMA_TYPE::show);
  // Nine frames are three picture changes, enough for a wrong one to show.
  Frames(9);
  EXPECT_EQ(sprite->s->sprite, last);
}

TEST_F(JSpriteTest, IdleOfOneFrameShowsThatFrame) {
  for (auto& d : sprite->animaDataList)
    if (d.animaType == ANIMA_TYPE::idle) d.sprites.resize(1);
  sprite->SetAnima(ANIMA_TYPE::idle);
  // 60 rounds of three frames give 60 picture changes. With a single picture the index must stay
  // at 0 through all of them, and the ASSERT stops at the first that does not.
  for (int i = 0; i < 60; ++i) {
    Frames(3);
    ASSERT_EQ(Shown(), 0);
  }
}

TEST_F(JSpriteTest, TurningBeforeItsStartFindsTheRenderer) {
  Object* figure = Resources::Instantiate("boxModel/doge", nullptr);
  auto* fresh = figure->FindDeep("doge")->GetComponent<JSprite>();
  // SetDir has to find the renderer itself here. Facing right means flipped, because the pictures
  // face left.
  fresh->SetDir(false);  // no frame has run: Start has not
  ASSERT_NE(fresh->s, nullptr);
  EXPECT_TRUE(fresh->s->flipX);
}

TEST_F(JSpriteTest, TileIsSetUpOnceAndTakesTheDepthAsDrawingOrder) {
  Object* obj = Resources::Instantiate(BoxMono::kRenderObj, nullptr);
  Tile* tile = obj->GetComponent<Tile>();
  ASSERT_NE(tile, nullptr);
  tile->Set({1, 0, 0, 1}, 2.0f, 3.0f, 5);
  // Differs from the first call in colour, size and depth, so any value taken from it would show
  // below. The first call's 2.0 by 3.0 gives the scale 200 by 300, at 100 per unit.
  tile->Set({0, 0, 1, 1}, 7.0f, 7.0f, 2);
  ASSERT_NE(tile->render, nullptr);
  EXPECT_EQ(tile->render->color, (Color{1, 0, 0, 1}));
  EXPECT_EQ(tile->render->object()->localScale, (Vector3{200.0f, 300.0f, 1.0f}));
  EXPECT_EQ(tile->render->sortingOrder, 5);
}
}  // namespace
