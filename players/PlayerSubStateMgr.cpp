#include "PlayerSubStateMgr.h"

#include "PlayerSubStateAtk.h"
#include "PlayerSubStateCatch.h"
#include "PlayerSubStateNone.h"

PlayerSubStateMgr::PlayerSubStateMgr(PlayerBox* p) : player(p) { Init(); }

void PlayerSubStateMgr::Init() {
  RegState(PlayerSubStateType::none, std::make_unique<PlayerSubStateNone>());
  RegState(PlayerSubStateType::catchOther, std::make_unique<PlayerSubStateCatch>());
  RegState(PlayerSubStateType::atk, std::make_unique<PlayerSubStateAtk>());
  SetDefaultState(PlayerSubStateType::none);
  for (auto& [key, state] : stateDict) state->Init(player);
}
