#include "ui/UIBase.h"

#include "engine/scene/Object.h"
#include "engine/ui/RectTransform.h"
#include "ui/UIConfig.h"
#include "ui/UIMgr.h"
#include "ui/ViewTexts.h"

UIBase::~UIBase() { UIMgr::instance().RemoveUIFormList(this); }

void UIBase::Awake() {
  rectTrans = GetComponent<RectTransform>();
  UIConfig* config = GetComponent<UIConfig>();
  isTop = config && config->IsTop;
  if (className_.empty()) className_ = object()->name();
  ViewTexts::Localize(object());
  OnAwake();
}

void UIBase::OnDestroy() { UIMgr::instance().RemoveUIFormList(this); }

void UIBase::SetDepth(int value) {
  _depth = value;
  // The place among the root's children follows the depth: after every sibling that is no
  // view or is a view of a depth not above this one. (Taking the depth itself as the index
  // would put a normal view of depth 5 under a root of four children last, above the top
  // views.)
  Object* self = object();
  int index = 0;
  if (Object* parent = self->parent()) {
    for (int i = 0; i < parent->childCount(); ++i) {
      Object* sibling = parent->GetChild(i);
      if (sibling == self) continue;
      UIBase* view = sibling->GetComponent<UIBase>();
      if (!view || view->_depth <= value) ++index;
    }
  }
  self->SetSiblingIndex(index);
  self->SetName(className_ + std::to_string(value));
}

void UIBase::Destroy() {
  if (isDestroy) return;
  isDestroy = true;
  Object::Destroy(object());
}
