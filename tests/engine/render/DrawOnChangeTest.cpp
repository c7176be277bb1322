// A backend that shows frames paints only when the picture changed: what marks a frame for
// painting and what does not, a minimised window, and the draw list's order and culling.
#include <chrono>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <SDL.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "engine/render/Camera.h"
#include "engine/render/DrawContext.h"
#include "engine/render/DrawList.h"
#include "engine/render/Drawable.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/RenderCache.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "tests/engine/EngineFixture.h"

namespace {

// The software renderer of the headless backend, shown like a window: it can be minimised and
// asked to repaint, and counts what it presents.
class ShownBackend : public HeadlessBackend {
 public:
  ShownBackend() : HeadlessBackend(640, 360) {}
  bool ShowsFrames() const override { return true; }
  bool Visible() const override { return visible; }
  bool TakeRepaintRequest() override {
    bool was = repaint;
    repaint = false;
    return was;
  }
  void Present() override { ++presents; }
  bool visible = true;
  bool repaint = false;
  int presents = 0;
};

// Changes something every frame that no one sees.
class Busy : public Component {
 public:
  int n = 0;
  void Update() override { ++n; }
};

class DrawOnChangeTest : public EngineFixture {
 public:  // the cases of a table change the scene through the fixture
  void SetUp() override {
    EngineFixture::SetUp();
    shown = std::make_unique<ShownBackend>();
    FrameLoop::SetBackend(shown.get());
    Object* cam = Object::Create("camera");
    cam->AddComponent<Camera>();
    auto square = Sprite::Square(100.0f);
    box = Object::Create("box");
    box->localScale = {100, 100, 1};
    sprite = box->AddComponent<SpriteRenderer>();
    sprite->sprite = square;
    sprite->color = {1, 0, 0, 1};
    hidden = Object::Create("hidden");
    hidden->localScale = {100, 100, 1};
    hiddenSprite = hidden->AddComponent<SpriteRenderer>();
    hiddenSprite->sprite = square;
    hiddenSprite->SetEnabled(false);
    Object* canvas = Object::Create("canvas");
    canvas->AddComponent<Canvas>();
    Object* label = Object::Create("label", canvas);
    label->AddComponent<RectTransform>()->sizeDelta = {400, 80};
    text = label->AddComponent<Text>();
    text->text = "hello";
    text->fontSize = 30;
    Object* panel = Object::Create("panel", canvas);
    panel->AddComponent<RectTransform>()->sizeDelta = {200, 200};
    image = panel->AddComponent<Image>();
    image->color = {0, 0, 1, 0.5f};
    inactive = Object::Create("inactive", canvas);
    inactive->AddComponent<RectTransform>();
    inactive->AddComponent<Image>();
    inactive->SetActive(false);
    busy = Object::Create("busy")->AddComponent<Busy>();
    Settle();
  }
  void TearDown() override {
    engine.reset();
    shown.reset();
    EngineFixture::TearDown();
  }

  // Frames paced as a window runs them, for `ms` of real time; the frames painted meanwhile.
  long PaintsWithin(int ms) {
    long before = FrameLoop::framesDrawn();
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    auto last = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() < end) {
      auto now = std::chrono::steady_clock::now();
      FrameLoop::RunFrame(std::chrono::duration<float>(now - last).count());
      last = now;
      FrameLoop::WaitForNextFrame();
    }
    return FrameLoop::framesDrawn() - before;
  }
  void Settle() { PaintsWithin(60); }

  std::unique_ptr<ShownBackend> shown;
  Object* box = nullptr;
  SpriteRenderer* sprite = nullptr;
  Object* hidden = nullptr;
  SpriteRenderer* hiddenSprite = nullptr;
  Text* text = nullptr;
  Image* image = nullptr;
  Object* inactive = nullptr;
  Busy* busy = nullptr;
};

TEST_F(DrawOnChangeTest, OnlyAChangeOfThePictureIsPainted) {
  struct Case {
    std::string name;
    std::function<void(DrawOnChangeTest&)> change;
    bool paints;
  };
  const std::vector<Case> cases = {
      {"nothing", [](DrawOnChangeTest&) {}, false},
      {"a text set to the same string", [](DrawOnChangeTest& t) { t.text->text = "hello"; }, false},
      {"a disabled sprite's object moves", [](DrawOnChangeTest& t) { t.hidden->localPosition.x += 1; }, false},
      {"an inactive image's colour changes",
       [](DrawOnChangeTest& t) {
         t.inactive->GetComponent<Image>()->color = {1, 1, 0, 1};
       },
       false},
      {"a sprite moves off the screen and further", [](DrawOnChangeTest& t) { t.box->localPosition.x = 100; }, true},
      {"... and further still, unseen", [](DrawOnChangeTest& t) { t.box->localPosition.x = 200; }, false},
      {"a sprite comes back", [](DrawOnChangeTest& t) { t.box->localPosition.x = 0; }, true},
      {"a text changes", [](DrawOnChangeTest& t) { t.text->text = "world"; }, true},
      {"a colour changes",
       [](DrawOnChangeTest& t) {
         t.sprite->color = {0, 1, 0, 1};
       },
       true},
      {"a sprite is disabled", [](DrawOnChangeTest& t) { t.sprite->SetEnabled(false); }, true},
      {"it is enabled again", [](DrawOnChangeTest& t) { t.sprite->SetEnabled(true); }, true},
      {"an object goes inactive", [](DrawOnChangeTest& t) { t.image->object()->SetActive(false); }, true},
      {"and active again", [](DrawOnChangeTest& t) { t.image->object()->SetActive(true); }, true},
      {"the UI order changes", [](DrawOnChangeTest& t) { t.text->object()->SetAsLastSibling(); }, true},
      {"the camera moves", [](DrawOnChangeTest& t) { Camera::main()->object()->localPosition.x += 0.5f; }, true},
      {"the window asks for a repaint", [](DrawOnChangeTest& t) { t.shown->repaint = true; }, true},
  };
  for (const Case& c : cases) {
    Settle();
    c.change(*this);
    int presentsBefore = shown->presents;
    long painted = PaintsWithin(60);
    if (c.paints) {
      EXPECT_EQ(painted, 1) << c.name << ": painted once, then nothing changes";
      EXPECT_EQ(shown->presents, presentsBefore + 1) << c.name;
    } else {
      EXPECT_EQ(painted, 0) << c.name;
    }
  }
  EXPECT_GT(busy->n, 30) << "the frames ran all along";
}

TEST_F(DrawOnChangeTest, NothingIsPaintedWhileMinimisedAndTheLatestPictureOnceShown) {
  shown->visible = false;
  box->localPosition.x += 1;
  text->text = "away";
  EXPECT_EQ(PaintsWithin(60), 0);
  shown->visible = true;
  EXPECT_EQ(PaintsWithin(60), 1);
  // A screenshot is drawn even while minimised.
  shown->visible = false;
  bool saved = false;
  std::string path =
      (std::filesystem::temp_directory_path() / ("bp_doc_" + std::to_string(::getpid()) + ".png")).string();
  FrameLoop::RequestScreenshot(path, [&](bool ok) { saved = ok; });
  Frames(1);
  EXPECT_TRUE(saved);
  std::filesystem::remove(path);
}

TEST_F(DrawOnChangeTest, AChangeRightAfterAPaintIsPaintedAtTheDisplaysRate) {
  // Frames run as fast as they can (a wake for every relay frame, say): a sprite that moves
  // every frame is painted at most about 60 times a second, yet its last place is painted.
  long before = FrameLoop::framesDrawn();
  auto start = std::chrono::steady_clock::now();
  int frames = 0;
  while (std::chrono::steady_clock::now() - start < std::chrono::milliseconds(200)) {
    box->localPosition.x = (frames % 2) * 0.5f;
    FrameLoop::RunFrame(0.001f);
    ++frames;
  }
  long painted = FrameLoop::framesDrawn() - before;
  const auto elapsedMs =
      std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
  // Never two paints closer than the gap (15 ms): however fast the frames ran.
  EXPECT_LE(painted, elapsedMs / 15 + 1) << frames << " frames";
  EXPECT_GE(painted, 1);
  // A change right after a paint waits, and is painted once the gap is over.
  for (long drawn = FrameLoop::framesDrawn(); FrameLoop::framesDrawn() == drawn; ++frames) {
    box->localPosition.x = (frames % 2) * 0.5f;
    FrameLoop::RunFrame(0.001f);
  }
  box->localPosition.x += 0.25f;
  long drawn = FrameLoop::framesDrawn();
  FrameLoop::RunFrame(0.001f);
  EXPECT_EQ(FrameLoop::framesDrawn(), drawn);
  EXPECT_EQ(PaintsWithin(60), 1);
}

// A drawable of the test's own: quads at given orders over the whole of a small screen.
class Stripes : public Drawable {
 public:
  std::vector<std::pair<int, Rgba8>> stripes;  // order, colour
  void Emit(DrawList& list, const DrawContext& ctx) override {
    if (ctx.onCanvas) return;
    for (auto& [order, colour] : stripes) {
      Quad q;
      q.dest = {0, 0, static_cast<float>(ctx.screenWidth), static_cast<float>(ctx.screenHeight)};
      q.color = colour;
      q.blend = false;
      q.order = order;
      list.Add(q);
    }
  }
};

TEST(DrawListTest, WorldQuadsGoByOrderThenTreeAndCanvasQuadsAboveThem) {
  Log::SetEcho(false);
  HeadlessBackend backend(64, 32);
  Engine engine;
  FrameLoop::SetBackend(&backend);
  Object::Create("camera")->AddComponent<Camera>();
  auto* a = Object::Create("a")->AddComponent<Stripes>();
  a->stripes = {{5, {1, 0, 0, 255}}, {1, {2, 0, 0, 255}}};
  auto* b = Object::Create("b")->AddComponent<Stripes>();
  b->stripes = {{1, {3, 0, 0, 255}}, {5, {4, 0, 0, 255}}};
  Object* canvas = Object::Create("canvas");
  canvas->AddComponent<Canvas>();
  Object* panel = Object::Create("panel", canvas);
  panel->AddComponent<RectTransform>()->sizeDelta = {10, 10};
  panel->AddComponent<Image>()->color = {0, 0, 1, 1};
  Object* off = Object::Create("off", canvas);
  off->localPosition = {5000, 0, 0};
  off->AddComponent<RectTransform>();
  off->AddComponent<Image>();
  FrameLoop::RunFrame(1.0f / 60);

  DrawList list;
  FrameRenderer::Build(list, *FrameLoop::renderCache(), 64, 32);
  std::vector<int> reds;
  for (const Quad& q : list.quads()) reds.push_back(q.color.r);
  // Order 1 before order 5; within an order, a before b; the canvas last, the image off the
  // screen still in the list (culled when painted).
  EXPECT_EQ(reds, (std::vector<int>{2, 3, 1, 4, 0, 255}));
  EXPECT_EQ(list.quads()[4].color.b, 255);

  // The last opaque quad over the whole screen hides the clear and everything beneath it.
  SDL_Surface* target = backend.surface();
  FrameRenderer::Submit(backend.Renderer(), list, *FrameLoop::renderCache());
  SDL_RenderFlush(backend.Renderer());
  Uint8 r, g, bl, al;
  SDL_GetRGBA(static_cast<Uint32*>(target->pixels)[0], target->format, &r, &g, &bl, &al);
  EXPECT_EQ(r, 4);
  FrameLoop::SetBackend(nullptr);
}

TEST(DrawListTest, ListsCompareByEveryPartOfThePicture) {
  DrawList a, b;
  Quad q;
  q.dest = {1, 2, 3, 4};
  a.Add(q);
  b.Add(q);
  EXPECT_TRUE(a == b);
  b.background.g = 9;
  EXPECT_FALSE(a == b);
  b.background = a.background;
  Quad moved = q;
  moved.dest.x = 1.5f;
  b.Clear();
  b.Add(moved);
  EXPECT_FALSE(a == b);
  b.Clear();
  b.Add(q);
  b.width = 2;
  EXPECT_FALSE(a == b);
}

}  // namespace
