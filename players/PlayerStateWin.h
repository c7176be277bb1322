#pragma once
// Finished: the player stops, stops being solid and vanishes from the screen.
#include "players/PlayerStateBase.h"

class PlayerStateWin : public PlayerStateBase {
 public:
  void OnEnter() override;
};
