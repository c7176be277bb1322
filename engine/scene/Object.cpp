/*
 * Implements the object tree. Ownership moves through Detach and Attach, which work on the
 * parent's child list or, for a root, on the engine's root list. Active state is cached per object
 * and recomputed downwards when a flag or a parent changes, while world transforms are computed up
 * the parent chain at each call. Component hooks started here run under Engine::DeferDestroy, so a
 * Destroy made inside a hook cannot remove an object while the tree is being walked.
 */
#include "engine/scene/Object.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <map>

#include "base/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Handle.h"
#include "engine/scene/SceneManager.h"

namespace {
constexpr float kDegToRad = 3.14159265358979f / 180.0f;

// Turns x and y about the z axis and passes z through: (1, 0) by 90 degrees gives (0, 1).
Vector3 Rotate(Vector3 v, float degrees) {
  if (degrees == 0.0f) return v;
  float r = degrees * kDegToRad;
  float c = std::cos(r), s = std::sin(r);
  return {v.x * c - v.y * s, v.x * s + v.y * c, v.z};
}
}  // namespace

Object::Object(std::string name) : name_(std::move(name)), alive_(std::make_shared<const char>(0)) {}

Object::~Object() {
  // Expires the handles to this object first, so code run by the destructors below already gets
  // null from them.
  alive_.reset();
  // Children first, then the components, so a component destructor still sees its object.
  children_.clear();
  Engine* engine = Engine::Current();
  for (auto& c : components_)
    if (engine) engine->Unregister(c.get());
  components_.clear();
}

Object* Object::Create(std::string name, Object* parent) {
  std::unique_ptr<Object> owned(new Object(std::move(name)));
  Object* raw = owned.get();
  Attach(std::move(owned), parent);
  // activeInTree_ starts out true; under an inactive parent it must become false here, or
  // components added next would be awoken too early.
  raw->activeInTree_ = raw->activeSelf_ && (!parent || parent->activeInTree_);
  return raw;
}

void Object::Destroy(Object* object) {
  if (object) Engine::Get().RequestDestroy(object);
}

void Object::DontDestroyOnLoad(Object* object) {
  if (!object) return;
  // This has to come before the flag is set, because SetParent clears persistent_ when it moves an
  // object.
  if (object->parent_) object->SetParent(nullptr);
  object->persistent_ = true;
  ++structureChanges_;
}

// Works in three passes: copy the subtree with its components asleep, point their references at
// the copies, then wake the result. Objects and components already marked for destruction are left
// out, except that original itself is not checked.
Object* Object::Clone(const Object* original, Object* parent) {
  if (!original) return nullptr;
  std::map<const Object*, Object*> copies;
  std::vector<Component*> made;
  std::function<Object*(const Object*, Object*)> copy = [&](const Object* from, Object* under) {
    // Taken before the copy exists: a copy made under its own original is not copied again.
    std::vector<const Object*> kids;
    for (auto& child : from->children_)
      if (!child->destroyRequested_) kids.push_back(child.get());
    Object* to = Create(from->name_, under);
    to->activeSelf_ = from->activeSelf_;
    to->activeInTree_ = to->activeSelf_ && (!under || under->activeInTree_);
    to->localPosition = from->localPosition;
    to->localScale = from->localScale;
    to->localRotation = from->localRotation;
    copies[from] = to;
    for (auto& c : from->components_) {
      if (c->destroyRequested_) continue;
      // Added without waking, since an Awake run now would still see references into the original
      // tree.
      if (std::unique_ptr<Component> dup = c->Clone()) made.push_back(to->AddComponent(std::move(dup), false));
    }
    for (const Object* child : kids) copy(child, to);
    return to;
  };
  // A hook may destroy the copy, and that can be carried out when defer's scope ends. Reading the
  // handle after the block then returns null instead of a dangling pointer.
  Handle<Object> alive;
  {
    Engine::DeferDestroy defer;
    Object* root = copy(original, parent);
    auto copyOf = [&copies](Object* o) -> Object* {
      auto it = copies.find(o);
      // A pointer to something outside the copied subtree is kept as it is.
      return it == copies.end() ? o : it->second;
    };
    for (Component* c : made) c->RemapReferences(copyOf);
    alive = Handle<Object>(root);
    root->WakeTree();
  }
  return alive.get();
}

Object* Object::FindInScene(std::string_view name) { return SceneManager::FindObject(name); }

bool Object::isPersistent() const {
  const Object* root = this;
  while (root->parent_) root = root->parent_;
  return root->persistent_;
}

Object* Object::GetChild(int index) const {
  if (index < 0 || index >= childCount()) return nullptr;
  return children_[index].get();
}

// The object must be in the list it is looked up in, as the search result is used unchecked. The
// caller takes ownership, and activeInTree_ keeps its old value until RefreshActive runs.
std::unique_ptr<Object> Object::Detach() {
  auto& list = parent_ ? parent_->children_ : Engine::Get().roots();
  auto it = std::find_if(list.begin(), list.end(), [this](auto& p) { return p.get() == this; });
  std::unique_ptr<Object> owned = std::move(*it);
  list.erase(it);
  parent_ = nullptr;
  ++structureChanges_;
  return owned;
}

void Object::Attach(std::unique_ptr<Object> object, Object* parent) {
  ++structureChanges_;
  object->parent_ = parent;
  if (parent) {
    parent->children_.push_back(std::move(object));
  } else {
    Engine::Get().roots().push_back(std::move(object));
  }
}

void Object::SetParent(Object* parent) {
  if (parent == parent_) {
    return;
  }
  // Without this check the subtree would own itself and be cut off from the roots.
  if (parent && (parent == this || parent->IsChildOf(this))) {
    Log::Error("SetParent: {0} cannot go under its own child {1}", name_, parent->name_);
    return;
  }
  Engine::DeferDestroy defer;
  std::unique_ptr<Object> owned = Detach();
  persistent_ = false;
  Attach(std::move(owned), parent);
  RefreshActive();
}

int Object::GetSiblingIndex() const {
  auto& list = parent_ ? parent_->children_ : Engine::Get().roots();
  for (std::size_t i = 0; i < list.size(); ++i)
    if (list[i].get() == this) return static_cast<int>(i);
  return 0;
}

void Object::SetSiblingIndex(int index) {
  auto& list = parent_ ? parent_->children_ : Engine::Get().roots();
  int from = GetSiblingIndex();
  int to = std::clamp(index, 0, static_cast<int>(list.size()) - 1);
  if (from == to) return;
  std::unique_ptr<Object> owned = std::move(list[from]);
  list.erase(list.begin() + from);
  // The index counts positions after the removal: moving A to 2 in A B C D leaves B C D, then
  // gives B C A D.
  list.insert(list.begin() + to, std::move(owned));
  ++structureChanges_;
}

// Empty parts and "." are skipped, so an empty path returns this object. The first matching
// sibling is taken with no backtracking: if two children are named "panel", the second is not
// searched.
Object* Object::Find(std::string_view path) const {
  const Object* at = this;
  while (!path.empty()) {
    std::size_t slash = path.find('/');
    std::string_view part = path.substr(0, slash);
    path = slash == std::string_view::npos ? std::string_view{} : path.substr(slash + 1);
    if (part.empty() || part == ".") continue;
    if (part == "..") {
      at = at->parent_;
      if (!at) return nullptr;
      continue;
    }
    const Object* next = nullptr;
    for (auto& child : at->children_)
      if (child->name_ == part && !child->destroyRequested_) {
        next = child.get();
        break;
      }
    if (!next) return nullptr;
    at = next;
  }
  return const_cast<Object*>(at);
}

Object* Object::FindDeep(std::string_view name, bool includeInactive) const {
  for (auto& child : children_) {
    // Skipping a child skips its whole subtree too.
    if (child->destroyRequested_ || (!includeInactive && !child->activeInTree_)) continue;
    if (child->name_ == name) return child.get();
    if (Object* found = child->FindDeep(name, includeInactive)) return found;
  }
  return nullptr;
}

bool Object::IsChildOf(const Object* ancestor) const {
  for (const Object* o = parent_; o; o = o->parent_)
    if (o == ancestor) return true;
  return false;
}

// Scale, then rotate, then translate. With a parent at (10, 0), scale 2 and rotation 90, local (3,
// 0) becomes (6, 0), then (0, 6), then (10, 6).
Vector3 Object::position() const {
  if (!parent_) return localPosition;
  Vector3 ps = parent_->lossyScale();
  Vector3 scaled{localPosition.x * ps.x, localPosition.y * ps.y, localPosition.z * ps.z};
  return parent_->position() + Rotate(scaled, parent_->rotation());
}

void Object::SetPosition(Vector3 world) {
  if (!parent_) {
    localPosition = world;
    return;
  }
  // Undoes the steps of position() in reverse order. An axis where the parent's scale is 0 cannot
  // be solved, so its local value becomes 0.
  Vector3 d = Rotate(world - parent_->position(), -parent_->rotation());
  Vector3 ps = parent_->lossyScale();
  auto div = [](float a, float b) { return b == 0.0f ? 0.0f : a / b; };
  localPosition = {div(d.x, ps.x), div(d.y, ps.y), div(d.z, ps.z)};
}

Vector3 Object::lossyScale() const {
  if (!parent_) return localScale;
  Vector3 ps = parent_->lossyScale();
  return {ps.x * localScale.x, ps.y * localScale.y, ps.z * localScale.z};
}

float Object::rotation() const { return parent_ ? parent_->rotation() + localRotation : localRotation; }

Component* Object::AddComponent(std::unique_ptr<Component> component, bool wake) {
  Component* raw = component.get();
  raw->object_ = this;
  components_.push_back(std::move(component));
  ++structureChanges_;
  Engine::Get().Register(raw);
  // Otherwise the component stays asleep until WakeTree reaches it.
  if (wake && activeInTree_ && !destroyRequested_) {
    Engine::DeferDestroy defer;
    raw->awoken_ = true;
    Component::CallHook(raw, &Component::Awake, "Awake");
    // Awake may have disabled the component, or switched the object so that OnEnable already ran;
    // enableCalled_ prevents a second call.
    if (raw->isActiveAndEnabled() && !raw->enableCalled_) {
      raw->enableCalled_ = true;
      Component::CallHook(raw, &Component::OnEnable, "OnEnable");
    }
  }
  return raw;
}

bool Object::IsGoing(const Component* c) { return c->destroyRequested_; }

void Object::SetActive(bool on) {
  if (activeSelf_ == on) return;
  Engine::DeferDestroy defer;
  activeSelf_ = on;
  RefreshActive();
}

void Object::RefreshActive() {
  bool now = activeSelf_ && (!parent_ || parent_->activeInTree_);
  if (now == activeInTree_) {
    // Children may still differ after a move to another parent.
    for (auto& child : children_) child->RefreshActive();
    return;
  }
  if (!now) {
    DisableTree();
    return;
  }
  // Mark the whole subtree first, then wake it, so hooks see a consistent tree.
  std::vector<Object*> stack{this};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    o->activeInTree_ = o->activeSelf_ && (!o->parent_ || o->parent_->activeInTree_);
    if (o->activeInTree_)
      for (auto& child : o->children_) stack.push_back(child.get());
  }
  WakeTree();
}

void Object::DisableTree() {
  // The flags of the whole subtree are cleared before the first hook runs, and handles skip
  // components that are gone by their turn.
  std::vector<Handle<Component>> comps;
  std::vector<Object*> stack{this};
  while (!stack.empty()) {
    Object* o = stack.back();
    stack.pop_back();
    // A branch that was already inactive is left alone.
    if (!o->activeInTree_) continue;
    o->activeInTree_ = false;
    for (auto& c : o->components_) comps.emplace_back(c.get());
    // Pushed in reverse so that the stack pops children in their sibling order.
    for (auto it = o->children_.rbegin(); it != o->children_.rend(); ++it) stack.push_back(it->get());
  }
  for (auto& h : comps)
    if (Component* c = h.get(); c && c->enableCalled_) {
      // Cleared before the call, so a hook that changes active state again cannot trigger a second
      // OnDisable for the same enable.
      c->enableCalled_ = false;
      Component::CallHook(c, &Component::OnDisable, "OnDisable");
    }
}

void Object::WakeTree() {
  if (!activeInTree_ || destroyRequested_) return;
  Engine::DeferDestroy defer;
  Handle<Object> self(this);
  // Index loops: hooks may add components and children while we walk.
  for (std::size_t i = 0; i < components_.size(); ++i) {
    Component* c = components_[i].get();
    if (c->destroyRequested_) continue;
    Handle<Component> h(c);
    if (!c->awoken_) {
      c->awoken_ = true;
      Component::CallHook(c, &Component::Awake, "Awake");
      if (!h || !self) return;
    }
    // activeInTree_ is read again because Awake may have deactivated the object.
    if (c->enabled() && !c->enableCalled_ && activeInTree_) {
      c->enableCalled_ = true;
      Component::CallHook(c, &Component::OnEnable, "OnEnable");
      if (!self) return;
    }
  }
  // Children wake after this object's own components; inactive ones return at once.
  for (std::size_t i = 0; i < children_.size(); ++i) children_[i]->WakeTree();
}
