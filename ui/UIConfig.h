#pragma once
// The layer mark of a view resource: a view whose resource carries it with IsTop set is a
// top-layer view (dialogs, the waiting view), drawn above every normal view.
//
// Template fields: IsTop.
#include "engine/scene/Component.h"

class UIConfig : public Component {
 public:
  bool IsTop = false;

  void Load(const TemplateFields& fields) override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<UIConfig>(*this); }
};
