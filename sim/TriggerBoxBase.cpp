#include "sim/TriggerBoxBase.h"

#include <cmath>
#include <cstdint>

#include "players/PlayerBox.h"
#include "sim/World.h"

void TriggerBoxBase::Upt() {
  Box::Upt();
  for (size_t i = 0; i < world.playerList.size(); ++i) {
    auto* player = static_cast<PlayerBox*>(world.playerList[i].get());
    if (player->MainState() == PlayerStateType::hide) continue;
    if (HitCondition(player, pos)) {
      OnHit(player);
      return;
    }
  }
}

bool TriggerBoxBase::CenterDistanceTest(const Box& player, Vector2 boxPos) {
  float dx = player.pos.x - boxPos.x;
  float dy = player.pos.y - boxPos.y;
  float distance = std::sqrt((dx * dx) + (dy * dy));
  return distance < 1.0f;
}

bool TriggerBoxBase::TopEdgeTest(const Box& box, const Box& player, int n) {
  Vector2 l = box.pos1() + Vector2{0.0f, 0.1f};
  Vector2 r = box.pos2() + Vector2{0.0f, 0.1f};
  // Integers are converted first and then divided, so every client gets the same weights.
  float last = static_cast<float>(n - 1);
  for (int i = 0; i < n; ++i) {
    float f = static_cast<float>(n - 1 - i) / last;
    float g = static_cast<float>(i) / last;
    Vector2 p{(l.x * f) + (r.x * g), (l.y * f) + (r.y * g)};
    if (player.IsIn(p)) return true;
  }
  return false;
}

int TriggerBoxBase::TopEdgePointCount(float rwidth) {
  float c = std::ceil(rwidth * 5.0f);
  // Converting a float beyond the int range is undefined; levels refuse such widths, and a
  // box made in code gets the largest count instead of whatever the conversion gives.
  if (!(c < 2147483648.0f)) return INT32_MAX;
  int n = static_cast<int>(c);
  return n < 3 ? 3 : n;
}
