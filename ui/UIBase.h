#pragma once
// The base of every view opened by code: an object built from the resource "ui/<Class>"
// under the view root, carrying a component derived from UIBase. UIMgr opens views and
// keeps them in two layers; a view leaves its layer's list whenever it is destroyed, by
// whatever path, so the lists never hold a closed view.
#include <string>

#include "engine/scene/Component.h"

class RectTransform;

class UIBase : public Component {
 public:
  ~UIBase() override;

  // Reads the layer mark (UIConfig) and the rectangle, then runs OnAwake.
  void Awake() override;
  // Leaves the view manager's lists. A view that overrides it calls it too; should one
  // forget, the destructor still takes the view out of the lists.
  void OnDestroy() override;

  // The creation hook, run once when the view is made, after isTop is known.
  virtual void OnAwake() {}

  int depth() const { return _depth; }
  // Stores the depth, moves the view among the view root's children so that they stay in
  // depth order (later children draw above) and names it "<Class><depth>".
  void SetDepth(int value);

  // The close action for buttons: destroys the view once; later calls do nothing.
  void Destroy();

  // The class name the view was opened by (UIMgr sets it); the object's name otherwise.
  const std::string& className() const { return className_; }
  void SetClassName(std::string name) { className_ = std::move(name); }

  bool isTop = false;
  bool isDestroy = false;
  RectTransform* rectTrans = nullptr;

 protected:
  int _depth = 0;

 private:
  std::string className_;
};
