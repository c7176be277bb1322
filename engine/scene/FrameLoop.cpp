#include "engine/scene/FrameLoop.h"

#include <chrono>
#include <cmath>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "base/GuardedCall.h"
#include "base/Log.h"
#include "base/MainThreadQueue.h"
#include "engine/input/Input.h"
#include "engine/render/DrawList.h"
#include "engine/render/FrameRenderer.h"
#include "engine/render/RenderCache.h"
#include "engine/render/Screenshot.h"
#include "engine/scene/Backend.h"
#include "engine/scene/Component.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"
#include "engine/scene/Routines.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Time.h"
#include "engine/ui/GUI.h"
#include "engine/ui/UIEvents.h"

namespace {
struct ScreenshotRequest {
  std::string path;
  std::function<void(bool)> done;
};

struct State {
  Backend* backend = nullptr;
  std::unique_ptr<RenderCache> cache;
  MainThreadQueue queue;
  double accumulator = 0.0;
  int fixedSteps = 0;
  std::vector<ScreenshotRequest> screenshots;
  long framesDrawn = 0;
  std::chrono::steady_clock::time_point frameStartedAt;

  // The picture being built, and the last one painted.
  DrawList list;
  DrawList painted;
  bool paintedAny = false;
  unsigned long droppedAtPaint = 0;
  std::chrono::steady_clock::time_point paintedAt;
  bool paintDeferred = false;  // changed, but painted too recently: paint at the next frame

  // Wake: guards `woken` and the backend pointer as other threads see it.
  std::mutex wakeLock;
  std::condition_variable wakeCv;
  bool woken = false;
};

// The display's rate: frames are paced to it and never painted faster.
constexpr std::chrono::nanoseconds kFrame(16666667);
// Painting waits for this much since the last paint (a little under one frame, so that
// frames paced at the display's rate with some jitter all paint).
constexpr std::chrono::nanoseconds kMinPaintGap(15000000);

State& S() {
  static State state;
  return state;
}

bool Runs(const Component* c) {
  return c && c->awoken() && !c->destroyRequested() && c->isActiveAndEnabled() && !c->object()->isDestroyed();
}

// Every pass walks the update list by index up to its length at the start of the pass:
// components made during the pass are not started yet and wait for the next pass.
template <class Fn>
void Pass(const char* hookName, Fn&& call) {
  Engine& engine = Engine::Get();
  const std::size_t n = engine.components().size();
  // The length is checked again each time, in case the list has become shorter than it was at the
  // start.
  for (std::size_t i = 0; i < n && i < engine.components().size(); ++i) {
    Component* c = engine.components()[i];
    if (!Runs(c) || !c->started()) continue;
    GuardedCall(hookName, c->object()->name(), [&] { call(c); });
  }
}

}  // namespace

void FrameLoop::StartPending() {
  Engine& engine = Engine::Get();
  // Index loop re-reading the length: a Start that adds a component starts that one too.
  for (std::size_t i = 0; i < engine.components().size(); ++i) {
    Component* c = engine.components()[i];
    if (!Runs(c) || c->started_) continue;
    // Set before the call, so a Start that throws is not tried again.
    c->started_ = true;
    GuardedCall("Start", c->object()->name(), [&] { c->Start(); });
  }
}

void FrameLoop::SetBackend(Backend* backend) {
  State& s = S();
  s.cache.reset();
  s.list.Clear();
  s.painted.Clear();
  s.paintedAny = false;
  s.droppedAtPaint = 0;
  {
    std::lock_guard<std::mutex> guard(s.wakeLock);
    s.backend = backend;
  }
  if (backend && backend->Renderer()) s.cache = std::make_unique<RenderCache>(backend->Renderer());
}

Backend* FrameLoop::backend() { return S().backend; }

RenderCache* FrameLoop::renderCache() { return S().cache.get(); }

int FrameLoop::ScreenWidth() { return S().backend ? S().backend->ScreenWidth() : 1920; }
int FrameLoop::ScreenHeight() { return S().backend ? S().backend->ScreenHeight() : 1080; }

void FrameLoop::Post(std::function<void()> fn) {
  S().queue.Post(std::move(fn));
  Wake();
}

void FrameLoop::RequestScreenshot(const std::string& path, std::function<void(bool)> done) {
  // Waits for the drawing part of a frame; done may be empty.
  S().screenshots.push_back({path, std::move(done)});
}

int FrameLoop::fixedStepsLastFrame() { return S().fixedSteps; }

long FrameLoop::framesDrawn() { return S().framesDrawn; }

void FrameLoop::WaitForNextFrame() {
  State& s = S();
  auto deadline = s.frameStartedAt + kFrame;
  if (s.paintDeferred) deadline = std::min(deadline, s.paintedAt + kMinPaintGap);
  Backend* backend = nullptr;
  {
    std::lock_guard<std::mutex> guard(s.wakeLock);
    if (s.woken) {
      s.woken = false;
      return;
    }
    backend = s.backend;
  }
  if (backend && backend->WaitUntil(deadline)) {
    std::lock_guard<std::mutex> guard(s.wakeLock);
    s.woken = false;
    return;
  }
  std::unique_lock<std::mutex> lock(s.wakeLock);
  s.wakeCv.wait_until(lock, deadline, [&] { return s.woken; });
  s.woken = false;
}

void FrameLoop::Wake() {
  State& s = S();
  {
    std::lock_guard<std::mutex> guard(s.wakeLock);
    s.woken = true;
    if (s.backend) s.backend->Wake();
  }
  s.wakeCv.notify_all();
}

void FrameLoop::RunFrame(float frameTime) {
  State& s = S();
  Engine& engine = Engine::Get();
  engine.inFrame = true;
  s.frameStartedAt = std::chrono::steady_clock::now();

  if (s.backend) s.backend->PollEvents();
  Input::BeginFrame();
  Time::BeginFrame(frameTime);
  s.queue.Drain();
  UIEvents::Process();

  // Fixed steps: the accumulator keeps the remainder, so the long-run rate is exact; the
  // frame time is already capped, which caps the steps of one frame.
  s.accumulator += Time::deltaTime();
  s.fixedSteps = 0;
  const double step = Time::kFixedStep;
  while (s.accumulator + 1e-6 >= step) {
    s.accumulator -= step;
    ++s.fixedSteps;
    StartPending();
    Time::SetInFixedStep(true);
    Pass("FixedUpdate", [](Component* c) { c->FixedUpdate(); });
    Time::SetInFixedStep(false);
  }
  if (s.accumulator < 0) s.accumulator = 0;

  StartPending();
  Pass("Update", [](Component* c) { c->Update(); });
  Routines::RunFrame();
  Pass("LateUpdate", [](Component* c) { c->LateUpdate(); });

  engine.FlushDestroyed();
  SceneManager::ProcessPending();

  // Drawing. Headless draws when asked (a screenshot) or told to draw every frame; a window
  // builds the picture every frame it can be seen and paints it only when it differs from
  // the last one painted, at most at the display's rate.
  Backend* b = s.backend;
  const bool forced = b && (b->DrawsEveryFrame() || !s.screenshots.empty());
  const bool shows = b && b->ShowsFrames() && b->Visible();
  const bool build = s.cache && (forced || shows);
  int w = ScreenWidth(), h = ScreenHeight();
  if (build) FrameRenderer::Build(s.list, *s.cache, w, h);
  GUI::Begin(build ? &s.list : nullptr, build ? s.cache.get() : nullptr);
  Pass("OnGUI", [](Component* c) { c->OnGUI(); });
  GUI::End();
  bool paint = forced;
  if (build && shows && !forced) {
    bool repaint = b->TakeRepaintRequest();
    bool changed = repaint || !s.paintedAny || s.cache->texturesDropped() != s.droppedAtPaint || !(s.list == s.painted);
    auto now = std::chrono::steady_clock::now();
    paint = changed && (repaint || !s.paintedAny || now - s.paintedAt >= kMinPaintGap);
    s.paintDeferred = changed && !paint;
  }
  if (paint) {
    SDL_Renderer* renderer = b->Renderer();
    FrameRenderer::Submit(renderer, s.list, *s.cache);
    ++s.framesDrawn;
    std::vector<ScreenshotRequest> due = std::move(s.screenshots);
    s.screenshots.clear();
    for (auto& r : due) {
      bool ok = Screenshot::Save(renderer, w, h, r.path);
      if (r.done) r.done(ok);
    }
    if (b->ShowsFrames()) b->Present();
    std::swap(s.list, s.painted);
    s.paintedAny = true;
    s.paintedAt = std::chrono::steady_clock::now();
    s.paintDeferred = false;
  } else if (!s.screenshots.empty()) {
    Log::Error("screenshot: there is no renderer to draw with");
    std::vector<ScreenshotRequest> due = std::move(s.screenshots);
    s.screenshots.clear();
    for (auto& r : due)
      if (r.done) r.done(false);
  }
  if (build) {
    s.cache->EndFrame();
    if (paint) s.droppedAtPaint = s.cache->texturesDropped();
  }

  engine.FlushDestroyed();
  engine.inFrame = false;
}

void FrameLoop::Reset() {
  State& s = S();
  s.cache.reset();
  {
    std::lock_guard<std::mutex> guard(s.wakeLock);
    s.backend = nullptr;
    s.woken = false;
  }
  s.list.Clear();
  s.painted.Clear();
  s.paintedAny = false;
  s.droppedAtPaint = 0;
  s.paintDeferred = false;
  s.framesDrawn = 0;
  FrameRenderer::Reset();
  s.queue.Clear();
  s.accumulator = 0.0;
  s.fixedSteps = 0;
  s.screenshots.clear();
  Routines::Reset();
  UIEvents::Reset();
  GUI::Reset();
}
