#pragma once
// A non-solid pressure plate. It notices when some player is on it and when the last one has
// left, and announces each change on the message bus: its signal number when the first player
// arrives, the negated number when the last one leaves. Movers listening for the number react
// at once, in the order they subscribed, before the plate's step ends.
#include <cstdint>
#include <string_view>

#include "sim/TriggerBoxBase.h"

class Broadcaster : public TriggerBoxBase {
 public:
  // The bus key of every broadcast signal.
  enum class GAME_BROADCAST_EVENT : int32_t { NORAML = 0 };

  Broadcaster(Vector2 pos, float rwidth, float rheight, bool isStatic, World& w, const STONE_DATA& data);

  void PreUpt() override;
  bool HitCondition(PlayerBox* player, Vector2 boxPos) override;
  void LaterUpt() override;

  bool isBroadcast = false;
  bool isBroadcast_new = false;
  int32_t iVal = 0;
};

// The bus key text of a broadcast event ("NORAML"); found by argument-dependent lookup.
std::string_view EnumName(Broadcaster::GAME_BROADCAST_EVENT v);
