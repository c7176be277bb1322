// The match as a player meets it: the real program headless from the login scene to the
// goal of the first level, checked on its screenshots; and the test button clicked in a real
// window under Xvfb.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <sstream>

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/SceneManager.h"
#include "engine/sdl/SdlWindowBackend.h"
#include "engine/ui/RectTransform.h"
#include "match/GameMono.h"
#include "session/ConfigSettings.h"
#include "session/GameComponents.h"
#include "session/GameMain.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbDisplay.h"

namespace {
// Player 0's body on screen: the figure's light grey (scripts/make_art.py) tinted with the
// first colour of the slot palette (assets/ColorConfig.json), which nothing else uses.
constexpr int kBodyR = 216, kBodyG = 150, kBodyB = 0;

class Shot {
 public:
  explicit Shot(const std::string& path) {
    SDL_Surface* loaded = IMG_Load(path.c_str());
    if (!loaded) return;
    surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
  }
  ~Shot() {
    if (surface) SDL_FreeSurface(surface);
  }
  bool ok() const { return surface != nullptr; }
  // Pixels in [x0, x1) x [y0, y1) (from the top left) that pass `test`.
  template <class F>
  int Count(int x0, int y0, int x1, int y1, F test) const {
    int n = 0;
    for (int y = std::max(0, y0); y < std::min(surface->h, y1); ++y)
      for (int x = std::max(0, x0); x < std::min(surface->w, x1); ++x) {
        auto* p = static_cast<const Uint8*>(surface->pixels) + y * surface->pitch + x * 4;
        if (test(p[0], p[1], p[2])) ++n;
      }
    return n;
  }

 private:
  SDL_Surface* surface = nullptr;
};

bool Body(int r, int g, int b) {
  return std::abs(r - kBodyR) < 8 && std::abs(g - kBodyG) < 8 && std::abs(b - kBodyB) < 8;
}
bool White(int r, int g, int b) { return r > 200 && g > 200 && b > 200; }

std::string ReadAll(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

TEST(MatchEndToEnd, TheTestButtonStartsAMatchThatHoldingRightAndJumpWins) {
  TempDir dir;
  std::string out = dir / "out.txt";
  ChildProcess game({BP_BOXPARTY_EXE, "--headless", "--script", BP_SOURCE_DIR "/tests/data/match/PlayStage0.script",
                     "--data-dir", dir.path, "--set", "DEBUG_IGNORE_RED_LIGHT=1"},
                    {{"BOXPARTY_START_SCENE", ""}, {"BOXPARTY_ASSETS", ""}}, out);
  ASSERT_TRUE(game.Started());
  int status = game.Wait(std::chrono::seconds(120));
  ASSERT_EQ(status, 0) << ReadAll(out);

  // The camera keeps the local player in the middle of the picture horizontally (inside the
  // level's limits), so mid-run the figure is in the middle column.
  Shot mid(dir / "data/screenshots/mid.png");
  ASSERT_TRUE(mid.ok());
  EXPECT_GT(mid.Count(960 - 40, 0, 960 + 40, 1080, Body), 200) << "the player's figure where the camera has it";
  // The remaining time, top centre (textTime: 280 x 88, 16 below the top edge).
  EXPECT_GT(mid.Count(820, 16, 1100, 104, White), 100) << "the match time";

  Shot goal(dir / "data/screenshots/goal.png");
  ASSERT_TRUE(goal.ok());
  EXPECT_GT(goal.Count(820, 16, 1100, 104, White), 100) << "the match time";
}

// The test button clicked with the mouse in a real window.
class MatchWindowTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    display = std::make_unique<XvfbDisplay>(&skipReason);
    setenv("SDL_VIDEODRIVER", "x11", 1);
  }
  static void TearDownTestSuite() {
    unsetenv("SDL_VIDEODRIVER");
    display.reset();
  }
  static inline std::unique_ptr<XvfbDisplay> display;
  static inline std::string skipReason;
};

TEST_F(MatchWindowTest, ClickingTheTestButtonStartsALocalMatch) {
  if (!skipReason.empty()) GTEST_SKIP() << skipReason;
  Resources::SetRoot(BP_SOURCE_DIR "/assets");
  RegisterGameComponents();
  ConfigSettings::Reset();
  SdlWindowBackend::Options options;
  options.width = 1280;
  options.height = 720;
  options.software = true;
  options.iconPath = BP_SOURCE_DIR "/assets/art/icon.png";
  std::string error;
  auto window = SdlWindowBackend::Open(options, error);
  ASSERT_NE(window, nullptr) << error;
  EXPECT_STREQ(SDL_GetWindowTitle(window->window()), "Boxparty");
  {
    Engine engine;
    FrameLoop::SetBackend(window.get());
    GameMain::ForgetQuit();
    ASSERT_NE(GameMain::instance(), nullptr);
    ASSERT_TRUE(SceneManager::LoadScene("LoginScene"));
    for (int i = 0; i < 3; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
    Object* button = SceneManager::FindObject("btnTest");
    ASSERT_NE(button, nullptr);
    Rect r = button->GetComponent<RectTransform>()->ScreenRect();
    // Window coordinates have y down; the engine's screen has it up.
    int x = static_cast<int>(r.x + r.width / 2);
    int y = FrameLoop::ScreenHeight() - static_cast<int>(r.y + r.height / 2);
    for (bool down : {true, false}) {
      SDL_Event e{};
      e.type = down ? SDL_MOUSEBUTTONDOWN : SDL_MOUSEBUTTONUP;
      e.button.windowID = SDL_GetWindowID(window->window());
      e.button.button = SDL_BUTTON_LEFT;
      e.button.state = down ? SDL_PRESSED : SDL_RELEASED;
      e.button.clicks = 1;
      e.button.x = x;
      e.button.y = y;
      ASSERT_EQ(SDL_PushEvent(&e), 1) << SDL_GetError();
      FrameLoop::RunFrame(1.0f / 60.0f);
    }
    for (int i = 0; i < 5; ++i) FrameLoop::RunFrame(1.0f / 60.0f);
    EXPECT_EQ(SceneManager::activeSceneName(), "StageTest");
    GameMono* host = GameMono::instance();
    ASSERT_NE(host, nullptr);
    EXPECT_TRUE(host->isReady);
    EXPECT_TRUE(host->isDebug());
    FrameLoop::SetBackend(nullptr);
  }
}
}  // namespace
