/*
 * Set binds a player, creates the bar if there is none and shows the present hit points; after
 * that, PLAYER_DATA_UPT messages drive it until OnDestroy stops listening.
 */
#include "view/HpMono.h"

#include "bus/JMsg.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "players/PlayerBox.h"
#include "players/PlayerBoxData.h"
#include "view/JHpBar.h"

void HpMono::Awake() { JMsg::instance().ListenMsg(GameEvent::PLAYER_DATA_UPT, this, &HpMono::Upt); }

void HpMono::OnDestroy() { JMsg::instance().RemoveMsg(GameEvent::PLAYER_DATA_UPT, this, &HpMono::Upt); }

void HpMono::Set(PlayerBox* player_) {
  player = player_;
  if (!hpBar) {
    if (Object* bar = Resources::Instantiate("hpBar", object())) {
      bar->localPosition = {0.0f, 1.0f, 0.0f};
      hpBar = bar->GetComponent<JHpBar>();
    }
  }
  if (player) Upt(player->data.get());
}

void HpMono::Upt(PlayerBoxData* playerData) {
  // Records are told apart by address, so other players' updates are ignored.
  if (!player || !playerData || playerData != player->data.get()) return;
  JHpBar* bar = hpBar.get();
  if (!bar) return;
  // Divided as floats: 3 of 4 gives 0.75, where integers would give 0.
  bar->SetVal(static_cast<float>(playerData->hp) / static_cast<float>(playerData->hpMax));
}
