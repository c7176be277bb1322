// One rendered frame of a busy scene: 500 world sprites that move every frame and 50
// canvas labels whose text changes every frame, updated and drawn by the software renderer
// at 1920 x 1080 (what the headless backend does for a screenshot, and the window backend
// does every frame).
#include <cmath>
#include <string>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "base/Log.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/render/Camera.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/Time.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

namespace {
class Wobble : public Component {
 public:
  float phase = 0;
  void Update() override { object()->localPosition.y = std::sin(Time::time() * 2 + phase) * 3.0f; }
};

class Counter : public Component {
 public:
  Text* text = nullptr;
  int n = 0;
  void Update() override { text->text = "score " + std::to_string(n++ % 100); }
};

// A 32 x 32 figure with transparent corners, like a frame of a player's animation.
std::shared_ptr<Sprite> Figure() {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 32, 32, 32, SDL_PIXELFORMAT_RGBA32);
  for (int y = 0; y < 32; ++y)
    for (int x = 0; x < 32; ++x) {
      bool corner = (x < 4 || x > 27) && (y < 4 || y > 27);
      static_cast<Uint32*>(s->pixels)[y * 32 + x] =
          SDL_MapRGBA(s->format, 255, static_cast<Uint8>(x * 8), static_cast<Uint8>(y * 8), corner ? 0 : 255);
    }
  return std::make_shared<Sprite>(s, 32.0f);
}

// Boxes are the built-in square (as every box view's tile is); textured sprites are figures.
void BuildScene(int sprites, int labels, bool textured) {
  Object* cam = Object::Create("camera");
  cam->AddComponent<Camera>()->orthographicSize = 10;
  auto square = textured ? Figure() : Resources::LoadSprite(Sprite::kSquarePath);
  for (int i = 0; i < sprites; ++i) {
    Object* o = Object::Create("box" + std::to_string(i));
    o->localPosition = {-17.0f + (i % 50) * 0.7f, -8.0f + (i / 50) * 1.6f, 0};
    o->localScale = textured ? Vector3{0.6f, 0.6f, 1} : Vector3{60, 60, 1};
    auto* r = o->AddComponent<SpriteRenderer>();
    r->sprite = square;
    r->color = {0.2f + (i % 7) * 0.1f, 0.5f, 0.8f, 1};
    r->sortingOrder = i % 5;
    o->AddComponent<Wobble>()->phase = static_cast<float>(i);
  }
  Object* canvas = Object::Create("UICanvas");
  canvas->AddComponent<Canvas>();
  for (int i = 0; i < labels; ++i) {
    Object* o = Object::Create("label" + std::to_string(i), canvas);
    o->localPosition = {-800.0f + (i % 5) * 400.0f, 450.0f - (i / 5) * 100.0f, 0};
    o->AddComponent<RectTransform>()->sizeDelta = {360, 80};
    auto* t = o->AddComponent<Text>();
    t->fontSize = 36;
    t->color = Color::white();
    t->alignment = TextAnchor::MiddleCenter;
    o->AddComponent<Counter>()->text = t;
  }
}

void BM_Frame(benchmark::State& state) {
  Log::SetEcho(false);
  HeadlessBackend backend(1920, 1080);
  backend.SetDrawEveryFrame(true);
  Engine engine;
  FrameLoop::SetBackend(&backend);
  BuildScene(500, 50, state.range(0) != 0);
  for (int i = 0; i < 120; ++i) FrameLoop::RunFrame(1.0f / 60);  // every label text cached once
  for (auto _ : state) FrameLoop::RunFrame(1.0f / 60);
  FrameLoop::SetBackend(nullptr);
}
// Argument 0: 500 coloured boxes; 1: 500 textured figures with transparency.
BENCHMARK(BM_Frame)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// The same frame without drawing: what a headless frame costs between screenshots.
void BM_FrameUpdateOnly(benchmark::State& state) {
  Log::SetEcho(false);
  HeadlessBackend backend(1920, 1080);
  Engine engine;
  FrameLoop::SetBackend(&backend);
  BuildScene(500, 50, false);
  for (auto _ : state) FrameLoop::RunFrame(1.0f / 60);
  FrameLoop::SetBackend(nullptr);
}
BENCHMARK(BM_FrameUpdateOnly)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
