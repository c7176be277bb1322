/*
 * Its close button deactivates the panel instead of destroying it, so it can be shown again.
 */
#include "ui/UIRule.h"

#include "engine/scene/Object.h"
#include "engine/ui/Button.h"
#include "ui/ViewParts.h"

void UIRule::Awake() {
  if (Button* b = ViewParts::Find<Button>(object(), "btnRuleClose")) b->onClick.AddListener([this] { Close(); });
}

void UIRule::Close() { object()->SetActive(false); }
