#pragma once
// A component: the unit of behaviour on an object. The engine calls its hooks, for objects
// active in the tree and components that are enabled, in this order:
//   Awake        once, at creation (or at the first activation of an object made inactive)
//   OnEnable     after Awake and whenever it becomes active and enabled again
//   Start        once, before its first FixedUpdate/Update; never in the frame's pass that
//                is already running when the component was added
//   FixedUpdate  on every fixed step of 0.02 s
//   Update       once per rendered frame, components in the order they were made
//   LateUpdate   after every component's Update
//   OnGUI        when the frame is drawn (immediate-mode GUI), in creation order
//   OnDisable    when it stops being active and enabled, and before OnDestroy
//   OnDestroy    when it is really destroyed (end of the frame of Destroy, or at quit)
// An object asked to be destroyed gets no more Start/Update/LateUpdate/FixedUpdate/OnGUI.
// A hook that throws is logged and the frame goes on.
#include <functional>
#include <memory>
#include <string>

class Object;
class TemplateFields;

class Component {
 public:
  Component();
  virtual ~Component();
  Component& operator=(const Component&) = delete;

  // Runs one life cycle hook of `c`; an exception it throws is logged as one line naming the
  // hook and the object, and goes no further (no exception crosses the frame loop).
  static void CallHook(Component* c, void (Component::*hook)(), const char* hookName);

  Object* object() const { return object_; }
  bool enabled() const { return enabled_; }
  void SetEnabled(bool on);
  bool isActiveAndEnabled() const;

  template <class T>
  T* GetComponent() const;

  // Deferred, like Object::Destroy.
  static void Destroy(Component* component);

  std::weak_ptr<const void> aliveToken() const { return alive_; }

  // Reads the fields written in a template or scene; called before Awake.
  virtual void Load(const TemplateFields& fields) {}

  // A copy for Object::Clone, not attached to anything; null (the default) leaves the
  // component out of the copy. Actions bound in code are not copied.
  virtual std::unique_ptr<Component> Clone() const { return nullptr; }
  // After a clone: references to objects of the copied tree are pointed at their copies.
  virtual void RemapReferences(const std::function<Object*(Object*)>& copyOf) {}

  virtual void Awake() {}
  virtual void OnEnable() {}
  virtual void Start() {}
  virtual void FixedUpdate() {}
  virtual void Update() {}
  virtual void LateUpdate() {}
  virtual void OnGUI() {}
  virtual void OnDisable() {}
  virtual void OnDestroy() {}

  // UI touch handling (UIEvents): elements that take touches are hit-tested topmost first;
  // a press and release on the same element is a click.
  virtual bool TakesTouches() const { return false; }
  virtual void OnPointerDown() {}
  virtual void OnPointerUp() {}
  virtual void OnPointerClick() {}

  // Where the component is in its life cycle (read only: only the classes that drive the
  // life cycle, Object, Engine and FrameLoop, move it on).
  bool awoken() const { return awoken_; }
  bool started() const { return started_; }
  bool destroyRequested() const { return destroyRequested_; }

 protected:
  // For Clone: copies the enabled flag only; the copy has its own life.
  Component(const Component& other);

 private:
  friend class Object;
  friend class Engine;
  friend class FrameLoop;

  bool awoken_ = false;
  bool started_ = false;
  bool enableCalled_ = false;  // OnEnable ran and no OnDisable since
  bool destroyRequested_ = false;
  bool destroyedHooksRun_ = false;
  int order_ = 0;  // registration order
  Object* object_ = nullptr;
  bool enabled_ = true;
  std::shared_ptr<const char> alive_;
};

#include "engine/scene/Object.h"

template <class T>
T* Component::GetComponent() const {
  return object_ ? object_->template GetComponent<T>() : nullptr;
}
