/*
 * Supplies what OpenUI needs around a view: its resource name, its parent canvas, its depth and
 * its position in a layer's list. The last view in a list has the layer's highest depth, and Place
 * keeps that true by moving each opened view to the end.
 */
#include "ui/UIMgr.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

#include <cxxabi.h>

#include "engine/scene/Resources.h"

std::string UIMgr::ClassNameOf(const std::type_info& type) {
  int status = 0;
  // The demangled buffer is allocated with malloc, so it is released with std::free.
  // "N2ui8UIMsgboxE" becomes "ui::UIMsgbox", and the cut after the last "::" leaves "UIMsgbox".
  std::unique_ptr<char, void (*)(void*)> demangled(abi::__cxa_demangle(type.name(), nullptr, nullptr, &status),
                                                   std::free);
  std::string name = status == 0 && demangled ? demangled.get() : type.name();
  size_t colon = name.rfind("::");
  return colon == std::string::npos ? name : name.substr(colon + 2);
}

Object* UIMgr::uiCanvas() {
  if (Object* cached = _uiCanvas.get(); cached && !cached->isDestroyed()) return cached;
  Object* canvas = Object::FindInScene("UICanvas");
  if (!canvas || canvas->isDestroyed()) {
    canvas = Resources::Instantiate("ui/UICanvas", nullptr);
    if (canvas) canvas->SetName("UICanvas");
  }
  _uiCanvas = canvas;
  return canvas;
}

Object* UIMgr::CreateUI(const std::string& uiName) {
  Object* root = uiCanvas();
  if (!root) return nullptr;
  return Resources::Instantiate("ui/" + uiName, root);
}

int UIMgr::CalcDepth(const std::vector<UIBase*>& list) const {
  // The top layer is recognised by the list's address, so callers must pass the member itself; an
  // empty copy would start at 0.
  if (list.empty()) return &list == &uiTopList ? 100 : 0;
  return list.back()->depth() + 1;
}

void UIMgr::RemoveUIFormList(UIBase* view) {
  for (auto* list : {&uiTopList, &uiList}) {
    auto it = std::find(list->rbegin(), list->rend(), view);
    if (it != list->rend()) {
      // A reverse iterator's base() lies one element further on, so next(it).base() is the element
      // found.
      list->erase(std::next(it).base());
      return;
    }
  }
}

void UIMgr::Place(UIBase* view) {
  std::vector<UIBase*>& list = view->isTop ? uiTopList : uiList;
  // Its own depth plus one when it was already last: the depth is taken before it leaves.
  int depth = CalcDepth(list);
  RemoveUIFormList(view);
  view->SetDepth(depth);
  list.push_back(view);
}
