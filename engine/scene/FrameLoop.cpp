#include "engine/scene/FrameLoop.h"

#include <cmath>
#include <memory>
#include <vector>

#include "engine/scene/Backend.h"
#include "engine/scene/Component.h"
#include "engine/scene/Engine.h"
#include "base/GuardedCall.h"
#include "base/Log.h"
#include "engine/render/FrameRenderer.h"
#include "engine/ui/GUI.h"
#include "engine/input/Input.h"
#include "base/MainThreadQueue.h"
#include "engine/scene/Object.h"
#include "engine/render/RenderCache.h"
#include "engine/scene/Routines.h"
#include "engine/scene/SceneManager.h"
#include "engine/render/Screenshot.h"
#include "engine/scene/Time.h"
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
};

State& S() {
  static State state;
  return state;
}

bool Runs(const Component* c) {
  return c && c->awoken() && !c->destroyRequested() && c->isActiveAndEnabled() &&
         !c->object()->isDestroyed();
}

// Every pass walks the update list by index up to its length at the start of the pass:
// components made during the pass are not started yet and wait for the next pass.
template <class Fn>
void Pass(const char* hookName, Fn&& call) {
  Engine& engine = Engine::Get();
  const std::size_t n = engine.components().size();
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
    c->started_ = true;
    GuardedCall("Start", c->object()->name(), [&] { c->Start(); });
  }
}

void FrameLoop::SetBackend(Backend* backend) {
  State& s = S();
  s.cache.reset();
  s.backend = backend;
  if (backend && backend->Renderer()) s.cache = std::make_unique<RenderCache>(backend->Renderer());
}

Backend* FrameLoop::backend() { return S().backend; }

RenderCache* FrameLoop::renderCache() { return S().cache.get(); }

int FrameLoop::ScreenWidth() { return S().backend ? S().backend->ScreenWidth() : 1920; }
int FrameLoop::ScreenHeight() { return S().backend ? S().backend->ScreenHeight() : 1080; }

void FrameLoop::Post(std::function<void()> fn) { S().queue.Post(std::move(fn)); }

void FrameLoop::RequestScreenshot(const std::string& path, std::function<void(bool)> done) {
  S().screenshots.push_back({path, std::move(done)});
}

int FrameLoop::fixedStepsLastFrame() { return S().fixedSteps; }

void FrameLoop::RunFrame(float frameTime) {
  State& s = S();
  Engine& engine = Engine::Get();
  engine.inFrame = true;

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

  bool draw = s.backend && s.cache && (s.backend->DrawsEveryFrame() || !s.screenshots.empty());
  SDL_Renderer* renderer = draw ? s.backend->Renderer() : nullptr;
  int w = ScreenWidth(), h = ScreenHeight();
  if (draw) FrameRenderer::Draw(renderer, *s.cache, w, h);
  GUI::Begin(renderer, draw ? s.cache.get() : nullptr);
  Pass("OnGUI", [](Component* c) { c->OnGUI(); });
  GUI::End();
  if (draw) {
    std::vector<ScreenshotRequest> due = std::move(s.screenshots);
    s.screenshots.clear();
    for (auto& r : due) {
      bool ok = Screenshot::Save(renderer, w, h, r.path);
      if (r.done) r.done(ok);
    }
    if (s.backend->DrawsEveryFrame()) s.backend->Present();
    s.cache->EndFrame();
  } else if (!s.screenshots.empty()) {
    Log::Error("screenshot: there is no renderer to draw with");
    std::vector<ScreenshotRequest> due = std::move(s.screenshots);
    s.screenshots.clear();
    for (auto& r : due)
      if (r.done) r.done(false);
  }

  engine.FlushDestroyed();
  engine.inFrame = false;
}

void FrameLoop::Reset() {
  State& s = S();
  s.cache.reset();
  s.backend = nullptr;
  s.queue.Clear();
  s.accumulator = 0.0;
  s.fixedSteps = 0;
  s.screenshots.clear();
  Routines::Reset();
  UIEvents::Reset();
  GUI::Reset();
}
