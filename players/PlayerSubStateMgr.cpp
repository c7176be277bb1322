/*
 * Registers the three hand states and starts with empty hands.
 */
#include "players/PlayerSubStateMgr.h"

#include "players/PlayerSubStateAtk.h"
#include "players/PlayerSubStateCatch.h"
#include "players/PlayerSubStateNone.h"

PlayerSubStateMgr::PlayerSubStateMgr(PlayerBox* p) : player(p) { Init(); }

void PlayerSubStateMgr::Init() {
  RegState(PlayerSubStateType::none, std::make_unique<PlayerSubStateNone>());
  RegState(PlayerSubStateType::catchOther, std::make_unique<PlayerSubStateCatch>());
  RegState(PlayerSubStateType::atk, std::make_unique<PlayerSubStateAtk>());
  // This entry runs before the loop below hands out the player, so the default state's OnEnter
  // must not use it.
  SetDefaultState(PlayerSubStateType::none);
  for (auto& [key, state] : stateDict) state->Init(player);
}
