/*
 * Each Show refills the time left, which Update runs down by the frame time until the view
 * destroys itself at zero.
 */
#include "ui/UIToast.h"

#include "engine/scene/Time.h"
#include "engine/ui/Text.h"
#include "ui/UIMgr.h"
#include "ui/ViewParts.h"

void UIToast::Show(const std::string& line) {
  UIToast* toast = UIMgr::instance().OpenUI<UIToast>();
  if (!toast) return;
  if (toast->text) toast->text->text = line;
  toast->left = kSeconds;
}

void UIToast::OnAwake() { text = ViewParts::Find<Text>(object(), "text"); }

void UIToast::Update() {
  left -= Time::deltaTime();
  if (left <= 0.0f) Destroy();
}
