/*
 * Owns the root objects, keeps the list of registered components and carries out destruction for
 * the one engine that may exist at a time. Destroying has two steps: RequestDestroy marks and
 * queues, FlushDestroyed runs the hooks and deletes. Outside a frame, with no DeferDestroy alive,
 * a request flushes at once; otherwise it stays queued. Unregistered components leave null holes
 * in the list, so code that walks it must skip nulls until Compact closes them.
 */
#include "engine/scene/Engine.h"

#include <algorithm>
#include <cassert>
#include <cstdio>
#include <cstdlib>

#include "base/GuardedCall.h"
#include "base/Log.h"
#include "engine/input/Input.h"
#include "engine/render/FontLibrary.h"
#include "engine/scene/Component.h"
#include "engine/scene/FrameLoop.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Object.h"
#include "engine/scene/SceneManager.h"
#include "engine/scene/Time.h"

namespace {
Engine* current = nullptr;
}  // namespace

Engine::Engine() {
  if (current) {
    std::fprintf(stderr, "a second engine was made while one exists\n");
    std::abort();
  }
  current = this;
  Input::Reset();
  Time::Reset();
  FrameLoop::Reset();
  SceneManager::Reset();
}

// Shutdown hooks run first, newest first, while the objects still exist. The current pointer is
// cleared last, so that hooks and destructors run on the way can still call Engine::Get.
Engine::~Engine() {
  shuttingDown_ = true;
  for (auto it = shutdownHooks_.rbegin(); it != shutdownHooks_.rend(); ++it) {
    GuardedCall("shutdown hook", {}, *it);
  }
  inFrame = false;
  FlushDestroyed();
  // Every root, kept ones too, really goes: OnDisable and OnDestroy run, threads owned by
  // components are joined in their destructors rather than left running.
  for (int pass = 0; pass < 100 && !roots_.empty(); ++pass) {
    // Makes the requests below only queue, so that the raw pointers in `all` stay valid until each
    // is marked. Hooks may create new roots, hence the repeated passes; the limit of 100 ends the
    // loop if they never stop.
    inFrame = true;
    std::vector<Object*> all;
    for (auto& root : roots_) all.push_back(root.get());
    for (Object* root : all) RequestDestroy(root);
    FlushDestroyed();
    inFrame = false;
  }
  roots_.clear();
  // Fonts last: the objects above may have drawn text until they went.
  FontLibrary::Shutdown();
  FrameLoop::Reset();
  SceneManager::Reset();
  current = nullptr;
}

Engine& Engine::Get() {
  if (!current) {
    std::fprintf(stderr, "the engine was used before it was made\n");
    std::abort();
  }
  return *current;
}

Engine* Engine::Current() { return current; }

// Persistent roots come after all others; within each group the order of roots_ is kept.
std::vector<Object*> Engine::RootsInDrawOrder() const {
  std::vector<Object*> order;
  order.reserve(roots_.size());
  for (auto& r : roots_)
    if (!r->persistent_) order.push_back(r.get());
  for (auto& r : roots_)
    if (r->persistent_) order.push_back(r.get());
  return order;
}

void Engine::Register(Component* component) {
  // The index in the list, by which Unregister finds the entry without a search.
  component->order_ = static_cast<int>(components_.size());
  components_.push_back(component);
}

void Engine::Unregister(Component* component) {
  int i = component->order_;
  // The pointer comparison matters: a component that was never registered has order_ 0 and would
  // otherwise clear the entry of whichever component is first.
  if (i >= 0 && i < static_cast<int>(components_.size()) && components_[i] == component) {
    // Leaves a hole instead of erasing, since erasing would shift the later entries away from
    // their order_.
    components_[i] = nullptr;
    ++holes_;
  }
}

void Engine::RequestDestroy(Object* object) {
  if (!object || object->destroyRequested_) return;
  // The mark makes a second request do nothing, so an object is queued once.
  object->destroyRequested_ = true;
  pendingObjects_.push_back(object);
  if (!inFrame && deferDepth_ == 0) FlushDestroyed();
}

void Engine::RequestDestroy(Component* component) {
  if (!component || component->destroyRequested_) return;
  component->destroyRequested_ = true;
  pendingComponents_.push_back(component);
  if (!inFrame && deferDepth_ == 0) FlushDestroyed();
}

void Engine::FlushDestroyed() {
  static thread_local bool flushing = false;
  if (flushing) return;  // a hook that destroys more just adds to the pending lists
  flushing = true;
  // Hooks may queue more while a round runs; the loop goes on until a round leaves both lists
  // empty.
  while (!pendingObjects_.empty() || !pendingComponents_.empty()) {
    // Pending entries may name objects already gone with a destroyed parent: go by handle.
    std::vector<Handle<Object>> objects(pendingObjects_.begin(), pendingObjects_.end());
    std::vector<Handle<Component>> comps(pendingComponents_.begin(), pendingComponents_.end());
    pendingObjects_.clear();
    pendingComponents_.clear();
    // Objects go before components: a queued component whose object is destroyed here goes with
    // it, and its handle then gives null below.
    for (auto& h : objects)
      if (Object* o = h.get()) DestroyNow(o);
    for (auto& h : comps) {
      Component* c = h.get();
      if (!c) continue;
      Object* owner = c->object();
      if (c->enableCalled_) {
        c->enableCalled_ = false;
        Component::CallHook(c, &Component::OnDisable, "OnDisable");
      }
      if (c->awoken_ && !c->destroyedHooksRun_) {
        c->destroyedHooksRun_ = true;
        Component::CallHook(c, &Component::OnDestroy, "OnDestroy");
      }
      Unregister(c);  // the update list must not keep a pointer to it
      std::erase_if(owner->components_, [c](auto& p) { return p.get() == c; });
      Object::NoteStructureChange();
    }
  }
  flushing = false;
  // Compacts only when holes are both many and more than half the list: 65 holes among 100 entries
  // do it, 65 among 200 do not.
  if (holes_ > 64 && holes_ * 2 > static_cast<int>(components_.size())) Compact();
}

void Engine::DestroyNow(Object* object) {
  // Hooks run while the object is still in the tree, parents before children.
  std::vector<Object*> subtree;
  // Walks the tree with a stack instead of recursion. Children are pushed in reverse so that they
  // come off in order: for children B and C, C is pushed first and B is visited first. The walk
  // ends before any hook runs, because hooks may change the tree.
  std::vector<Object*> stack{object};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    subtree.push_back(o);
    // Marks descendants too, so that a hook asking to destroy one of them queues nothing.
    o->destroyRequested_ = true;
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
  std::vector<Handle<Component>> comps;
  for (Object* o : subtree)
    for (auto& c : o->components_) comps.emplace_back(c.get());
  // The OnDisable pass goes through the whole subtree before the first OnDestroy. Handles are
  // checked at each step because an earlier hook may have removed a component.
  for (auto& h : comps)
    if (Component* c = h.get(); c && c->enableCalled_) {
      c->enableCalled_ = false;
      Component::CallHook(c, &Component::OnDisable, "OnDisable");
    }
  // A component that was never woken gets no OnDestroy, and the flag keeps the hook from running
  // twice.
  for (auto& h : comps)
    if (Component* c = h.get(); c && c->awoken_ && !c->destroyedHooksRun_) {
      c->destroyedHooksRun_ = true;
      Component::CallHook(c, &Component::OnDestroy, "OnDestroy");
    }
  Handle<Object> alive(object);
  if (!alive) return;  // a hook destroyed it already
  // Detach hands over ownership, so the object is out of the tree before its destructor runs.
  std::unique_ptr<Object> owned = object->Detach();
  owned.reset();
}

// Destroys the roots not marked persistent. Called from a hook during a flush, it only queues
// them, and the flush already running takes them in its next round. The frame flag is put back as
// it was found.
void Engine::DestroySceneRoots() {
  bool wasInFrame = inFrame;
  inFrame = true;  // collect first: destroying at once would change the list being walked
  std::vector<Object*> doomed;
  for (auto& r : roots_)
    if (!r->persistent_) doomed.push_back(r.get());
  for (Object* o : doomed) RequestDestroy(o);
  FlushDestroyed();
  inFrame = wasInFrame;
}

Engine::DeferDestroy::DeferDestroy() {
  if (current) ++current->deferDepth_;
}

// Guards nest: only the last one to go flushes, and within a frame the requests stay queued.
Engine::DeferDestroy::~DeferDestroy() {
  if (!current) return;
  if (--current->deferDepth_ == 0 && !current->inFrame) current->FlushDestroyed();
}

void Engine::AddShutdownHook(std::function<void()> hook) { shutdownHooks_.push_back(std::move(hook)); }

// Closes the holes and keeps the relative order of the rest. Each order_ must be rewritten, or
// Unregister would no longer recognise the component and would leave its pointer in the list.
void Engine::Compact() {
  std::erase(components_, nullptr);
  for (std::size_t i = 0; i < components_.size(); ++i) components_[i]->order_ = static_cast<int>(i);
  holes_ = 0;
}
