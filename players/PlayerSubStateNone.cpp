#include "PlayerSubStateNone.h"

#include "PlayerBox.h"

void PlayerSubStateNone::Update(BitMask& t) {
  if (t.Check(BitMask::Action::D)) player->subStateMgr->ChangeState(PlayerSubStateType::catchOther);
}
