/*
 * The catch happens inside this change, in catchOther's entry.
 */
#include "players/PlayerSubStateNone.h"

#include "players/PlayerBox.h"

void PlayerSubStateNone::Update(BitMask& t) {
  if (t.Check(BitMask::Action::D)) player->subStateMgr->ChangeState(PlayerSubStateType::catchOther);
}
