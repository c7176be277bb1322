#pragma once
// An object of the tree: a name, an active flag, a transform, owned children and owned
// components. Roots belong to the engine (the current scene, or kept across scene changes
// with DontDestroyOnLoad). An object's lifetime is its place in the tree: destroying it
// destroys its children. Main thread only.
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include "engine/scene/Vector3.h"

class Component;

class Object {
 public:
  // A new object under parent, or a new root of the current scene. Its components are
  // awoken as they are added, when the object is active in the tree.
  static Object* Create(std::string name, Object* parent = nullptr);
  // Deferred: the object and its children are really destroyed at the end of the frame
  // (at once when no frame is running). Null is ignored, a second call is harmless.
  static void Destroy(Object* object);
  // Keeps a root across scene changes (an object with a parent is made a root first).
  static void DontDestroyOnLoad(Object* object);
  // A copy of original and its subtree under parent (null: a scene root), with copies of
  // the components that can be copied (see Component::Clone), references inside the tree
  // pointed at the copies; the copy wakes like a template instance.
  static Object* Clone(const Object* original, Object* parent);
  // The topmost active object of that name in the whole tree (views above the scene).
  static Object* FindInScene(std::string_view name);

  ~Object();
  Object(const Object&) = delete;
  Object& operator=(const Object&) = delete;

  const std::string& name() const { return name_; }
  void SetName(std::string name) { name_ = std::move(name); }

  bool activeSelf() const { return activeSelf_; }
  bool activeInHierarchy() const { return activeInTree_; }
  void SetActive(bool on);
  bool isDestroyed() const { return destroyRequested_; }
  bool isPersistent() const;

  // Tree.
  Object* parent() const { return parent_; }
  int childCount() const { return static_cast<int>(children_.size()); }
  Object* GetChild(int index) const;
  // Moves the object under another parent (null: a root of the current scene). The local
  // position, scale and rotation stay as they are; it goes last among its new siblings.
  void SetParent(Object* parent);
  int GetSiblingIndex() const;
  // Clamped to the valid range, so a large index means "last".
  void SetSiblingIndex(int index);
  void SetAsLastSibling() { SetSiblingIndex(1 << 30); }
  // A path of child names below this object ("panel/btnYes"); ".." goes up one level.
  Object* Find(std::string_view path) const;
  // The first object of that name anywhere below this one, depth first, in child order.
  Object* FindDeep(std::string_view name, bool includeInactive = true) const;
  bool IsChildOf(const Object* ancestor) const;

  // Transform: rotation is in degrees around the screen's z axis. An object with a
  // RectTransform takes localPosition as its anchored position.
  Vector3 localPosition;
  Vector3 localScale = Vector3::one();
  float localRotation = 0.0f;
  Vector3 position() const;  // world position
  void SetPosition(Vector3 world);
  Vector3 lossyScale() const;
  float rotation() const;

  // Components.
  template <class T>
  T* AddComponent() {
    auto owned = std::make_unique<T>();
    T* raw = owned.get();
    AddComponent(std::move(owned), true);
    return raw;
  }
  // Attaches a made component; with wake set it is awoken at once when the object is
  // active in the tree (templates attach everything first, read the fields, then wake).
  Component* AddComponent(std::unique_ptr<Component> component, bool wake);
  template <class T>
  T* GetComponent() const {
    for (auto& c : components_)
      if (auto* t = dynamic_cast<T*>(c.get()); t && !IsGoing(c.get())) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInChildren(bool includeInactive = false) const {
    if (!includeInactive && !activeInTree_) return nullptr;
    if (T* t = GetComponent<T>()) return t;
    for (auto& child : children_)
      if (T* t = child->GetComponentInChildren<T>(includeInactive)) return t;
    return nullptr;
  }
  template <class T>
  T* GetComponentInParent() const {
    for (const Object* o = this; o; o = o->parent_)
      if (T* t = o->GetComponent<T>()) return t;
    return nullptr;
  }
  const std::vector<std::unique_ptr<Component>>& components() const { return components_; }
  const std::vector<std::unique_ptr<Object>>& children() const { return children_; }

  std::weak_ptr<const void> aliveToken() const { return alive_; }

  // Runs Awake and OnEnable for components of the subtree that are due (used after a
  // template is built and when an object becomes active).
  void WakeTree();

  // Counts changes of the tree's shape: objects added, removed or moved (parent, sibling
  // index, kept across scenes) and components added or removed. Whoever caches something
  // that follows tree order (the renderer's draw order) looks again when it moved on.
  static unsigned long StructureChanges() { return structureChanges_; }
  static void NoteStructureChange() { ++structureChanges_; }

 private:
  friend class Engine;
  friend class Component;
  explicit Object(std::string name);
  static bool IsGoing(const Component* c);
  // Recomputes active-in-tree for the subtree and runs OnEnable/OnDisable/Awake where it changed.
  void RefreshActive();
  void DisableTree();  // OnDisable for everything enabled in the subtree
  std::unique_ptr<Object> Detach();
  static void Attach(std::unique_ptr<Object> object, Object* parent);

  std::string name_;
  bool activeSelf_ = true;
  bool activeInTree_ = true;
  bool destroyRequested_ = false;
  bool persistent_ = false;  // roots only
  Object* parent_ = nullptr;
  std::vector<std::unique_ptr<Object>> children_;
  std::vector<std::unique_ptr<Component>> components_;
  std::shared_ptr<const char> alive_;
  static inline unsigned long structureChanges_ = 0;
};

// Component templates above need the full class; it includes this header back.
#include "engine/scene/Component.h"
