#pragma once
// Holds the hit-point bar of one player ("hpBar", one unit above its own origin) and keeps
// it in step with the player's hit points.
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

class JHpBar;
class PlayerBox;
class PlayerBoxData;

class HpMono : public Component {
 public:
  PlayerBox* player = nullptr;
  Handle<JHpBar> hpBar;

  void Awake() override;
  void OnDestroy() override;
  void Set(PlayerBox* player);
  // Listener of PLAYER_DATA_UPT: acts on its own player's record only.
  void Upt(PlayerBoxData* playerData);
};
