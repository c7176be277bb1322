// Headless drawing: a screenshot of a small scene shows the coloured rectangle, the text,
// world sprites by sorting order, a PNG sprite and its flip where they should be.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"
#include "engine/ui/Text.h"
#include "tests/engine/EngineFixture.h"

namespace {
struct Pixel {
  int r, g, b;
};

class RenderTest : public EngineFixture {
 protected:
  void SetUp() override {
    EngineFixture::SetUp();
    dir = std::filesystem::temp_directory_path() / ("bp_render_" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
  }
  void TearDown() override {
    if (shot) SDL_FreeSurface(shot);
    std::filesystem::remove_all(dir);
    EngineFixture::TearDown();
  }

  // Takes a screenshot through the frame loop and reads the PNG back.
  void Capture() {
    std::string path = (dir / "shot.png").string();
    bool ok = false;
    FrameLoop::RequestScreenshot(path, [&](bool written) { ok = written; });
    Frames(1);
    ASSERT_TRUE(ok);
    SDL_Surface* loaded = IMG_Load(path.c_str());
    ASSERT_NE(loaded, nullptr);
    shot = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    ASSERT_EQ(shot->w, 1920);
    ASSERT_EQ(shot->h, 1080);
  }
  // x, y from the top left, as in the picture.
  Pixel At(int x, int y) const {
    auto* p = static_cast<const Uint8*>(shot->pixels) + y * shot->pitch + x * 4;
    return {p[0], p[1], p[2]};
  }
  int BrightIn(int x0, int y0, int x1, int y1) const {
    int n = 0;
    for (int y = y0; y < y1; ++y)
      for (int x = x0; x < x1; ++x) {
        Pixel p = At(x, y);
        if (p.r > 128 && p.g > 128 && p.b > 128) ++n;
      }
    return n;
  }

  std::filesystem::path dir;
  SDL_Surface* shot = nullptr;
};

bool Is(Pixel p, int r, int g, int b) {
  return std::abs(p.r - r) < 8 && std::abs(p.g - g) < 8 && std::abs(p.b - b) < 8;
}
}  // namespace

TEST_F(RenderTest, ScreenshotShowsWhatTheSceneHoldsWhereItShould) {
  ASSERT_TRUE(SceneManager::LoadScene("Picture"));
  // A 2 x 1 PNG, red on the left and green on the right, at 1 pixel per unit: 2 x 1 units.
  std::string png = (dir / "duo.png").string();
  SDL_Surface* duo = SDL_CreateRGBSurfaceWithFormat(0, 2, 1, 32, SDL_PIXELFORMAT_RGBA32);
  static_cast<Uint32*>(duo->pixels)[0] = SDL_MapRGBA(duo->format, 255, 0, 0, 255);
  static_cast<Uint32*>(duo->pixels)[1] = SDL_MapRGBA(duo->format, 0, 255, 0, 255);
  ASSERT_EQ(IMG_SavePNG(duo, png.c_str()), 0);
  SDL_FreeSurface(duo);
  auto sprite = Sprite::FromFile(png, 1.0f);
  ASSERT_NE(sprite, nullptr);
  Object* plain = Object::Create("plain");
  plain->localPosition = {3, -3, 0};
  plain->AddComponent<SpriteRenderer>()->sprite = sprite;
  Object* flipped = Object::Create("flipped");
  flipped->localPosition = {3, 0, 0};
  auto* fr = flipped->AddComponent<SpriteRenderer>();
  fr->sprite = sprite;
  fr->flipX = true;
  Capture();

  // The camera shows 10 units of height: 108 pixels a unit, world origin at the centre.
  auto world = [](float x, float y) { return std::pair<int, int>(960 + x * 108, 540 - y * 108); };
  auto [bx, by] = world(-3, 0);
  EXPECT_TRUE(Is(At(bx, by), 0, 0, 255)) << "the blue square";
  EXPECT_TRUE(Is(At(bx + 60, by), 0, 0, 0)) << "beside the one-unit square";
  auto [ox, oy] = world(0, 3);
  EXPECT_TRUE(Is(At(ox, oy), 0, 255, 0)) << "the higher sorting order is on top";
  auto [px, py] = world(3, -3);
  EXPECT_TRUE(Is(At(px - 54, py), 255, 0, 0)) << "the PNG's left half";
  EXPECT_TRUE(Is(At(px + 54, py), 0, 255, 0)) << "the PNG's right half";
  auto [fx, fy] = world(3, 0);
  EXPECT_TRUE(Is(At(fx - 54, fy), 0, 255, 0)) << "flipped: right half on the left";

  // Canvas: the red box is centred at (-600, 300) canvas units, above the white world
  // square drawn under it despite its high sorting order.
  EXPECT_TRUE(Is(At(360, 240), 255, 0, 0)) << "the red box";
  EXPECT_TRUE(Is(At(360 + 105, 240), 0, 0, 0)) << "beside the red box";
  // The text sits in its rectangle around (1360, 840); the same area elsewhere is dark.
  int text = BrightIn(1160, 790, 1560, 890);
  EXPECT_GT(text, 300) << "text pixels";
  EXPECT_EQ(BrightIn(1160, 590, 1560, 690), 0);
}

TEST_F(RenderTest, PreferredWidthGrowsWithTheTextAndCjkHasGlyphs) {
  Object* o = Object::Create("label");
  auto* t = o->AddComponent<Text>();
  t->fontSize = 40;
  t->text = "ab";
  float two = t->preferredWidth();
  t->text = "abab";
  float four = t->preferredWidth();
  EXPECT_GT(two, 10.0f);
  EXPECT_NEAR(four, 2 * two, 2.0f);
  t->text = "\u4f60\u597d";  // drawn with the CJK font: each glyph about one em wide
  EXPECT_NEAR(t->preferredWidth(), 80.0f, 12.0f);
  t->text = "";
  EXPECT_EQ(t->preferredWidth(), 0.0f);
}

// A screenshot that cannot be written whole is a failure and leaves nothing behind: not on a
// device (/dev/full, where every write fails), not when the writes fail part way (a file size
// limit stands in for a full disk), not in a folder that cannot be made.
TEST_F(RenderTest, AScreenshotThatCannotBeWrittenWholeFailsAndLeavesNothing) {
  auto take = [&](const std::string& path) {
    bool ok = true, done = false;
    FrameLoop::RequestScreenshot(path, [&](bool written) {
      ok = written;
      done = true;
    });
    Frames(1);
    return done && ok;
  };
  EXPECT_FALSE(take("/dev/full"));
  struct stat info {};
  ASSERT_EQ(::stat("/dev/full", &info), 0);
  EXPECT_TRUE(S_ISCHR(info.st_mode));

  std::string blocker = (dir / "blocker").string();
  std::FILE* f = std::fopen(blocker.c_str(), "w");
  ASSERT_NE(f, nullptr);
  std::fclose(f);
  EXPECT_FALSE(take(blocker + "/shot.png"));

  const std::string cut = (dir / "cut.png").string();
  rlimit old{};
  ASSERT_EQ(::getrlimit(RLIMIT_FSIZE, &old), 0);
  auto oldSignal = std::signal(SIGXFSZ, SIG_IGN);
  rlimit small = old;
  small.rlim_cur = 256;  // far below the PNG of a 1920 x 1080 frame
  ASSERT_EQ(::setrlimit(RLIMIT_FSIZE, &small), 0);
  const bool cutOk = take(cut);
  ::setrlimit(RLIMIT_FSIZE, &old);
  std::signal(SIGXFSZ, oldSignal);
  EXPECT_FALSE(cutOk);

  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir)) left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"blocker"});
  EXPECT_TRUE(Logged("screenshot " + cut + ": cannot be written: File too large")) << ::testing::PrintToString(log);
}

// Folders a screenshot needs are made owner-only; the folders that exist keep their mode, and
// only the picture is left (no temporary beside it).
TEST_F(RenderTest, AScreenshotMakesItsMissingFoldersOwnerOnlyAndLeavesOnlyThePicture) {
  ASSERT_EQ(::chmod(dir.c_str(), 0755), 0);
  const std::string path = (dir / "a/b/shot.png").string();
  bool ok = false;
  FrameLoop::RequestScreenshot(path, [&](bool written) { ok = written; });
  Frames(1);
  ASSERT_TRUE(ok);
  auto mode = [](const std::filesystem::path& p) {
    struct stat info {};
    ::stat(p.c_str(), &info);
    return info.st_mode & 0777;
  };
  EXPECT_EQ(mode(dir), 0755u);
  EXPECT_EQ(mode(dir / "a"), 0700u);
  EXPECT_EQ(mode(dir / "a/b"), 0700u);
  std::vector<std::string> left;
  for (const auto& entry : std::filesystem::directory_iterator(dir / "a/b"))
    left.push_back(entry.path().filename().string());
  EXPECT_EQ(left, std::vector<std::string>{"shot.png"});
  SDL_Surface* loaded = IMG_Load(path.c_str());
  ASSERT_NE(loaded, nullptr);
  EXPECT_EQ(loaded->w, 1920);
  SDL_FreeSurface(loaded);
}

TEST_F(RenderTest, APictureThatIsNoRegularFileIsRefusedAtOnce) {
  const std::string fifo = (dir / "fifo.png").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(Sprite::FromFile(fifo, 100.0f), nullptr);
  EXPECT_EQ(Sprite::FromFile("/dev/zero", 100.0f), nullptr);
  EXPECT_TRUE(Logged("Sprite " + fifo + ": cannot be read: not a regular file"));
  EXPECT_EQ(Sprite::FromFile(dir / "missing.png", 100.0f), nullptr);
}

// What the fonts started goes with the engine: a test process (or a program that makes a
// second engine) must not keep every font of the last one open.
TEST_F(RenderTest, TheEngineClosesItsFontsAndStopsSdlTtfWhenItGoes) {
  Object* o = Object::Create("label");
  auto* t = o->AddComponent<Text>();
  t->fontSize = 30;
  t->text = "ab \u4f60";
  ASSERT_GT(t->preferredWidth(), 0.0f);
  ASSERT_TRUE(TTF_WasInit());
  engine.reset();
  EXPECT_FALSE(TTF_WasInit());
  // A later engine starts them again.
  engine = std::make_unique<Engine>();
  Object* again = Object::Create("label");
  auto* t2 = again->AddComponent<Text>();
  t2->fontSize = 30;
  t2->text = "ab";
  EXPECT_GT(t2->preferredWidth(), 10.0f);
}

TEST_F(RenderTest, CameraProjectsWorldToViewport) {
  Object* cam = Object::Create("cam");
  cam->localPosition = {2, 1, -6};
  auto* c = cam->AddComponent<Camera>();
  c->orthographicSize = 4;  // 8 units high, 8 * 16/9 wide
  EXPECT_EQ(Camera::main(), c);
  Vector3 centre = c->WorldToViewportPoint({2, 1, 0});
  EXPECT_FLOAT_EQ(centre.x, 0.5f);
  EXPECT_FLOAT_EQ(centre.y, 0.5f);
  Vector3 top = c->WorldToViewportPoint({2, 5, 0});
  EXPECT_FLOAT_EQ(top.y, 1.0f);
  Vector3 right = c->WorldToViewportPoint({2 + 4 * 16.0f / 9.0f, 1, 0});
  EXPECT_NEAR(right.x, 1.0f, 1e-5);
}
