/*
 * Each frame turns the deadline into whole seconds for the label. Rounding up shows 5 for 4.2
 * seconds left; past the deadline it stays 0.
 */
#include "ui/UIRejoin.h"

#include <algorithm>
#include <cmath>

#include "engine/scene/Time.h"
#include "engine/ui/Text.h"
#include "ui/CmdUI.h"
#include "ui/ViewParts.h"

void UIRejoin::OnAwake() { text = ViewParts::Find<Text>(object(), "text"); }

void UIRejoin::Update() {
  if (!text) return;
  int left = static_cast<int>(std::ceil(std::max(0.0f, deadline - Time::time())));
  text->text = CmdUI::Text("RelayRejoining", left);
}
