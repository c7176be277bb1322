/*
 * Creates one object per main state and starts the player in hide. The objects live as long as the
 * manager, so their fields keep old values between visits unless entry resets them.
 */
#include "players/PlayerStateMgr.h"

#include "players/PlayerStateBeCatch.h"
#include "players/PlayerStateDie.h"
#include "players/PlayerStateHide.h"
#include "players/PlayerStateIdle.h"
#include "players/PlayerStateJump.h"
#include "players/PlayerStateMove.h"
#include "players/PlayerStateShow.h"
#include "players/PlayerStateThrow.h"
#include "players/PlayerStateWin.h"

PlayerStateMgr::PlayerStateMgr(PlayerBox* p) : player(p) {
  InitStateDict();
  // Hide's entry does nothing, which matters here: PlayerBox has not stored this manager yet.
  SetDefaultState(PlayerStateType::hide);
}

// Every state that can be requested must be registered, because ChangeState looks it up with at(),
// which throws on a missing key.
void PlayerStateMgr::InitStateDict() {
  RegState(PlayerStateType::idle, std::make_unique<PlayerStateIdle>());
  RegState(PlayerStateType::move, std::make_unique<PlayerStateMove>());
  RegState(PlayerStateType::jump, std::make_unique<PlayerStateJump>());
  RegState(PlayerStateType::show, std::make_unique<PlayerStateShow>());
  RegState(PlayerStateType::die, std::make_unique<PlayerStateDie>());
  RegState(PlayerStateType::hide, std::make_unique<PlayerStateHide>());
  RegState(PlayerStateType::beCatch, std::make_unique<PlayerStateBeCatch>());
  RegState(PlayerStateType::throwing, std::make_unique<PlayerStateThrow>());
  RegState(PlayerStateType::win, std::make_unique<PlayerStateWin>());
  for (auto& [key, state] : stateDict) state->Init(player);
}
