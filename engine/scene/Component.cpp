/*
 * Runs component hooks behind an exception guard and keeps OnEnable and OnDisable paired through
 * enableCalled_ when the enabled flag changes.
 */
#include "engine/scene/Component.h"

#include "base/GuardedCall.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"

Component::Component() : alive_(std::make_shared<const char>(0)) {}

Component::Component(const Component& other) : enabled_(other.enabled_), alive_(std::make_shared<const char>(0)) {}

Component::~Component() { alive_.reset(); }

void Component::CallHook(Component* c, void (Component::*hook)(), const char* hookName) {
  GuardedCall(hookName, c->object() ? c->object()->name() : "?", [&] { (c->*hook)(); });
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && object_ && object_->activeInHierarchy() && !destroyRequested_;
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  // Before Awake only the flag is stored and no hook runs.
  if (!object_ || !awoken_) return;
  // A hook may destroy this very component; the deletion waits until this guard goes, after the
  // last use of the members.
  Engine::DeferDestroy defer;
  GuardedCall("enable", object_->name(), [&] {
    if (on && object_->activeInHierarchy() && !enableCalled_) {
      // Set before the hook, so that an OnEnable which disables its own component still gets the
      // matching OnDisable.
      enableCalled_ = true;
      OnEnable();
    } else if (!on && enableCalled_) {
      enableCalled_ = false;
      OnDisable();
    }
  });
}

void Component::Destroy(Component* component) {
  if (component) Engine::Get().RequestDestroy(component);
}
