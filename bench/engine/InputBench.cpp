// The local input's costs per rendered frame: resolving the five actions over their sources
// and the pads plugged in, the touch hit test of many fingers on many buttons, how many
// rendered frames a pad event takes to reach the action byte, and opening a pad on hot-plug
// (on the main thread, in the frame it arrives).
#include <chrono>
#include <string>
#include <vector>

#include <SDL.h>
#include <benchmark/benchmark.h>

#include "base/Log.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/input/Input.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Object.h"
#include "engine/sdl/VirtualPads.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"
#include "match/CUIController.h"
#include "match/LocalInput.h"

namespace {
struct Rig {
  Rig() : engine(), backend(1920, 1080) {
    Log::SetEcho(false);
    FrameLoop::SetBackend(&backend);
  }
  ~Rig() {
    VirtualPads::instance().DetachAll();
    FrameLoop::RunFrame(1.0f / 60.0f);
    FrameLoop::SetBackend(nullptr);
    Log::SetEcho(true);
  }
  Engine engine;
  HeadlessBackend backend;
};

void FourSourcesEach(LocalInput& input) {
  const char* lists[] = {"key:A,key:Left,pad:dpleft,pad:leftx-", "key:D,key:Right,pad:dpright,pad:leftx+",
                         "key:W,key:Up,pad:a,pad:righttrigger+", "key:J,pad:x,pad:leftshoulder,pad:lefttrigger+",
                         "key:S,pad:y,pad:rightshoulder,pad:righty+"};
  for (int a = 0; a < InputBindings::kActions; ++a)
    input.bindings.SetSources(a, InputBindings::ParseList(lists[a], nullptr));
}

// 5 actions x 4 sources over 4 pads, the sticks moving every frame, nothing pressed: every
// source is looked at.
void BM_ResolveActions(benchmark::State& state) {
  Rig rig;
  LocalInput& input = LocalInput::instance();
  FourSourcesEach(input);
  for (int p = 0; p < 4; ++p)
    Input::QueuePadAdded(PadInfo{1000 + p, "00", "pad", "Virtual", PadStyle::Xbox, true, false});
  FrameLoop::RunFrame(1.0f / 60.0f);
  int v = 0;
  for (auto _ : state) {
    for (int p = 0; p < 4; ++p) Input::QueuePadAxis(1000 + p, SDL_CONTROLLER_AXIS_LEFTX, (v++ % 5000));
    Input::BeginFrame();
    benchmark::DoNotOptimize(input.Compute());
  }
  input.bindings.ResetToDefaults();
}
BENCHMARK(BM_ResolveActions);

// Ten fingers down, ten on-screen buttons: the hit test alone.
void BM_TouchHitTest(benchmark::State& state) {
  Rig rig;
  Object* canvas = Object::Create("UICanvas");
  canvas->AddComponent<Canvas>();
  for (int i = 0; i < 10; ++i) {
    Object* b = Object::Create("ctl" + std::to_string(i), canvas);
    auto* rt = b->AddComponent<RectTransform>();
    rt->anchorMin = rt->anchorMax = rt->pivot = {0.0f, 0.0f};
    rt->sizeDelta = {150.0f, 150.0f};
    rt->SetAnchoredPosition({40.0f + 180.0f * static_cast<float>(i), 40.0f});
    b->AddComponent<CUIController>()->action = static_cast<BitMask::Action>(i % 5);
  }
  for (int f = 0; f < 10; ++f)
    Input::QueueTouch(f + 1, TouchPhase::Began, {100.0f + 180.0f * static_cast<float>(f), 600.0f});
  FrameLoop::RunFrame(1.0f / 60.0f);
  LocalInput& input = LocalInput::instance();
  for (auto _ : state) benchmark::DoNotOptimize(input.Compute());
  Object::Destroy(canvas);
}
BENCHMARK(BM_TouchHitTest);

// Rendered frames from a virtual pad's button to the changed byte (0 is the same frame).
void BM_PadEventToByte(benchmark::State& state) {
  Rig rig;
  VirtualPads& pads = VirtualPads::instance();
  pads.Attach("bench", true, nullptr);
  FrameLoop::RunFrame(1.0f / 60.0f);
  LocalInput& input = LocalInput::instance();
  input.bindings.ResetToDefaults();
  bool down = false;
  int64_t frames = 0, presses = 0;
  for (auto _ : state) {
    down = !down;
    pads.Button("bench", "a", down, nullptr);
    int waited = 0;
    for (;;) {
      FrameLoop::RunFrame(1.0f / 60.0f);
      if (input.Compute().Check(BitMask::Action::C) == down || waited > 10) break;
      ++waited;
    }
    frames += waited;
    ++presses;
  }
  state.counters["frames_late"] = benchmark::Counter(static_cast<double>(frames) / static_cast<double>(presses));
}
BENCHMARK(BM_PadEventToByte);

// A pad plugged in: SDL opens it as a controller and its type picks the glyphs, in the frame
// its event arrives. Attach and detach are the virtual pad's side, outside the timing.
void BM_PadHotPlug(benchmark::State& state) {
  Rig rig;
  VirtualPads& pads = VirtualPads::instance();
  for (auto _ : state) {
    state.PauseTiming();
    pads.Attach("plug", true, nullptr);
    state.ResumeTiming();
    FrameLoop::RunFrame(1.0f / 60.0f);  // SdlPads opens it here
    state.PauseTiming();
    if (Input::pads().empty()) state.SkipWithError("the pad did not arrive");
    pads.Detach("plug", nullptr);
    FrameLoop::RunFrame(1.0f / 60.0f);
    state.ResumeTiming();
  }
}
BENCHMARK(BM_PadHotPlug)->Unit(benchmark::kMicrosecond);

// The same frame with no pad event, to subtract from the hot-plug figure.
void BM_EmptyFrame(benchmark::State& state) {
  Rig rig;
  for (auto _ : state) FrameLoop::RunFrame(1.0f / 60.0f);
}
BENCHMARK(BM_EmptyFrame)->Unit(benchmark::kMicrosecond);
}  // namespace

BENCHMARK_MAIN();
