#include "engine/scene/Component.h"

#include "engine/scene/Engine.h"
#include "engine/platform/EngineLog.h"
#include "engine/scene/Object.h"

Component::Component() : alive_(std::make_shared<const char>(0)) {}

Component::Component(const Component& other)
    : enabled_(other.enabled_), alive_(std::make_shared<const char>(0)) {}

Component::~Component() { alive_.reset(); }

void Component::CallHook(Component* c, void (Component::*hook)(), const char* hookName) {
  try {
    (c->*hook)();
  } catch (const std::exception& e) {
    EngineLog::Write(LogLevel::Exception, fmt::format("{0} in {1}: {2}", hookName,
                                                      c->object() ? c->object()->name() : "?", e.what()));
  }
}

bool Component::isActiveAndEnabled() const {
  return enabled_ && object_ && object_->activeInHierarchy() && !destroyRequested;
}

void Component::SetEnabled(bool on) {
  if (enabled_ == on) return;
  enabled_ = on;
  if (!object_ || !awoken) return;
  Engine::DeferDestroy defer;
  try {
    if (on && object_->activeInHierarchy() && !enableCalled) {
      enableCalled = true;
      OnEnable();
    } else if (!on && enableCalled) {
      enableCalled = false;
      OnDisable();
    }
  } catch (const std::exception& e) {
    EngineLog::Write(LogLevel::Exception, fmt::format("enable in {0}: {1}", object_->name(), e.what()));
  }
}

void Component::Destroy(Component* component) {
  if (component) Engine::Get().RequestDestroy(component);
}
