#pragma once
// Opens views by class and keeps the open ones in two layers. Orders written down:
//   - draw order: every view is a child of the view root "UICanvas"; a view's depth is its
//     place among the root's children (later draws above). Normal views take depths 0, 1,
//     2, ... and top views 100, 101, ..., so every top view is above every normal view.
//   - touch priority: the engine hit-tests topmost first, which is the draw order reversed.
// Opening a class that is open returns that view and brings it above its layer; it is not
// reset. Main thread only.
#include <string>
#include <string_view>
#include <typeinfo>
#include <vector>

#include "base/Log.h"
#include "bus/MgrBase.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Object.h"
#include "ui/UIBase.h"

class UIMgr : public MgrBase<UIMgr> {
 public:
  std::vector<UIBase*> uiList;     // normal layer, in the order of their last opening
  std::vector<UIBase*> uiTopList;  // top layer, likewise

  // The open view of exactly class T, or a new one from "ui/<T>". Null, with one error
  // line, when the resource is missing or carries no T; callers check.
  template <class T>
  T* OpenUI() {
    const std::string name = ClassNameOf(typeid(T));
    T* view = Find<T>(uiTopList);
    if (!view) view = Find<T>(uiList);
    if (view && (view->isDestroy || view->object()->isDestroyed())) {
      RemoveUIFormList(view);
      view = nullptr;
    }
    if (!view) {
      Object* obj = CreateUI(name);
      if (!obj) return nullptr;
      view = obj->GetComponent<T>();
      if (!view) {
        Log::Err("OpenUI: ui/{0} has no {0} component", name);
        Object::Destroy(obj);
        return nullptr;
      }
      view->SetClassName(name);
    }
    Place(view);
    return view;
  }

  // Makes the resource "ui/<uiName>" under the view root; null when it is missing.
  virtual Object* CreateUI(const std::string& uiName);
  // The depth for a view about to join `list`.
  int CalcDepth(const std::vector<UIBase*>& list) const;
  // Takes the view out of its layer's list (searched from the end); unknown views are ignored.
  void RemoveUIFormList(UIBase* view);

  // The view root: the scene object "UICanvas", else one made from "ui/UICanvas". Cached
  // until it is destroyed (a scene change), then looked up again.
  Object* uiCanvas();

  // The unqualified class name of a type ("UIMsgbox").
  static std::string ClassNameOf(const std::type_info& type);

 protected:
  friend class MgrBase<UIMgr>;
  UIMgr() = default;

 private:
  template <class T>
  static T* Find(const std::vector<UIBase*>& list) {
    for (UIBase* v : list)
      if (typeid(*v) == typeid(T)) return static_cast<T*>(v);
    return nullptr;
  }
  // Gives the view its depth and puts it last in its layer's list.
  void Place(UIBase* view);

  Handle<Object> _uiCanvas;
};
