#pragma once
// A join button for the main menu scene: a component on a button's object that asks for a
// room as the main menu's own join button does.
#include "engine/scene/Component.h"

class MainMenu : public Component {
 public:
  void Awake() override;
  // Asks for a room for the logged-in user; without one it logs and does nothing.
  void Join();
};
