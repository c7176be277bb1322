#include "ui/UIBase.h"

#include "engine/scene/Object.h"
#include "engine/ui/RectTransform.h"
#include "ui/UIConfig.h"
#include "ui/UIMgr.h"

UIBase::~UIBase() { UIMgr::instance().RemoveUIFormList(this); }

void UIBase::Awake() {
  rectTrans = GetComponent<RectTransform>();
  UIConfig* config = GetComponent<UIConfig>();
  isTop = config && config->IsTop;
  if (className_.empty()) className_ = object()->name();
  OnAwake();
}

void UIBase::OnDestroy() { UIMgr::instance().RemoveUIFormList(this); }

void UIBase::SetDepth(int value) {
  _depth = value;
  object()->SetSiblingIndex(value);
  object()->SetName(className_ + std::to_string(value));
}

void UIBase::Destroy() {
  if (isDestroy) return;
  isDestroy = true;
  Object::Destroy(object());
}
