/*
 * Reads scene files, swaps the current scene for the new one and tells listeners about it. A load
 * is read and checked in full before anything is destroyed, then either performed at once or
 * parked in the single pending slot, which ProcessPending empties. A newer load replaces a parked
 * one. Both routes end in Perform, which clears the old roots, builds the new ones and calls the
 * listeners.
 */
#include "engine/scene/SceneManager.h"

#include <map>
#include <optional>
#include <vector>

#include "base/GuardedCall.h"
#include "base/Log.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/TemplateBuilder.h"

namespace {
struct Pending {
  std::string name;
  nlohmann::json scene;
  // How many ProcessPending calls still pass before the one that performs the load.
  int framesLeft = 0;
  // Set for asynchronous loads only; the caller holds the same object and polls it.
  std::shared_ptr<AsyncOperation> op;
};

struct State {
  std::string active;
  std::unique_ptr<Pending> pending;
  std::map<int, std::function<void(const std::string&)>> listeners;
  int nextHandle = 1;
};

State& S() {
  static State state;
  return state;
}

std::optional<nlohmann::json> ReadScene(const std::string& name) {
  std::optional<nlohmann::json> scene = Resources::LoadJson("scenes/" + name);
  if (!scene) {
    Log::Error("LoadScene null:{0}", name);
    return std::nullopt;
  }
  // Perform uses the list without further checks, so a file of the wrong shape has to be turned
  // away here, while the old scene still stands.
  if (!scene->is_object() || !scene->contains("objects") || !(*scene)["objects"].is_array()) {
    Log::Error("LoadScene {0}: no list of objects", name);
    return std::nullopt;
  }
  return scene;
}

void Perform(Pending& p) {
  Engine& engine = Engine::Get();
  engine.DestroySceneRoots();
  // Set before the build, so that an Awake asking for the active scene already gets the new name.
  S().active = p.name;
  TemplateBuilder::BuildRoots(p.scene["objects"], "scenes/" + p.name);
  if (p.op) {
    p.op->progress = 1.0f;
    p.op->isDone = true;
  }
  Log::Info("scene loaded:{0}", p.name);
  // A copy, so a listener may add or remove listeners while it runs; the change counts from the
  // next load on. The map is ordered by handle, so they are called in the order they were added.
  auto listeners = S().listeners;
  // Not a structured binding: clang 14 (the sanitizer build) cannot capture one in a lambda.
  for (auto& entry : listeners) {
    auto& listener = entry.second;
    GuardedCall("scene loaded listener", p.name, [&] { listener(p.name); });
  }
}

// Searches the last child first and the object itself after its children, so what is drawn on top
// wins: of two siblings both named "ok" the later one is found. An inactive or destroyed object
// hides its whole subtree.
Object* FindTopmost(Object* o, std::string_view name) {
  if (!o->activeInHierarchy() || o->isDestroyed()) return nullptr;
  for (int i = o->childCount() - 1; i >= 0; --i)
    if (Object* found = FindTopmost(o->GetChild(i), name)) return found;
  return o->name() == name ? o : nullptr;
}
}  // namespace

const std::string& SceneManager::activeSceneName() { return S().active; }

bool SceneManager::LoadScene(const std::string& name) {
  std::optional<nlohmann::json> scene = ReadScene(name);
  if (!scene) return false;
  auto p = std::make_unique<Pending>();
  p->name = name;
  p->scene = std::move(*scene);
  if (S().pending && S().pending->op) S().pending->op->failed = true;  // replaced by this load
  // Inside a frame, or inside a hook that engine code runs outside one (an Awake while a
  // template wakes), replacing the scene now would free objects still being walked.
  Engine& engine = Engine::Get();
  if (engine.inFrame || engine.deferring()) {
    S().pending = std::move(p);
  } else {
    // Emptied before Perform, so that a load requested by an Awake or a listener during it is not
    // thrown away.
    S().pending.reset();
    Perform(*p);
  }
  return true;
}

std::shared_ptr<AsyncOperation> SceneManager::LoadSceneAsync(const std::string& name) {
  std::optional<nlohmann::json> scene = ReadScene(name);
  if (!scene) return nullptr;
  auto p = std::make_unique<Pending>();
  p->name = name;
  p->scene = std::move(*scene);
  // Started inside a frame, the first ProcessPending only counts 1 down to 0 and the second
  // performs the load. Started outside one, the first performs it.
  p->framesLeft = Engine::Get().inFrame ? 1 : 0;  // the end of this frame is too early
  p->op = std::make_shared<AsyncOperation>();
  auto op = p->op;
  if (S().pending && S().pending->op) S().pending->op->failed = true;  // replaced by this load
  S().pending = std::move(p);
  return op;
}

void SceneManager::StartEmptyScene(const std::string& name) {
  Engine::Get().DestroySceneRoots();
  S().active = name;
}

int SceneManager::AddLoadedListener(std::function<void(const std::string&)> listener) {
  int handle = S().nextHandle++;
  S().listeners.emplace(handle, std::move(listener));
  return handle;
}

void SceneManager::RemoveLoadedListener(int handle) { S().listeners.erase(handle); }

Object* SceneManager::FindObject(std::string_view name) {
  Engine* engine = Engine::Current();
  if (!engine) return nullptr;
  std::vector<Object*> roots = engine->RootsInDrawOrder();
  // Backwards through the draw order, so the root drawn last is searched first.
  for (auto it = roots.rbegin(); it != roots.rend(); ++it)
    if (Object* found = FindTopmost(*it, name)) return found;
  return nullptr;
}

void SceneManager::ProcessPending() {
  State& s = S();
  if (!s.pending) return;
  if (s.pending->framesLeft > 0) {
    --s.pending->framesLeft;
    if (s.pending->op) s.pending->op->progress = 0.9f;
    return;
  }
  // Taken out of the slot first: building the scene may park another load there, and p must
  // outlive the listeners that are given its name.
  std::unique_ptr<Pending> p = std::move(s.pending);
  Perform(*p);
}

// The handle counter is left running, so a handle from before the reset cannot remove a listener
// added after it.
void SceneManager::Reset() {
  State& s = S();
  s.active.clear();
  s.pending.reset();
  s.listeners.clear();
}
