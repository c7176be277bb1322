#include "sim/BulletBox.h"

#include <cmath>

#include "players/AtkDataMgr.h"
#include "players/PlayerBox.h"
#include "sim/World.h"

BulletBox::BulletBox(Vector2 pos_, float rwidth_, float rheight_, bool isStatic_, World& w, const STONE_DATA& data_)
    : Box(pos_, rwidth_, rheight_, isStatic_, w, data_) {
  speed = Vector2{-0.1f, 0.0f};
  enable = false;
  // Itself and its shooter or player.
  ignoreBoxList.reserve(2);
  ignoreBoxList.push_back(this);
  boxType = BOX_TYPE::bullet;
}

Vector2 BulletBox::GetSpeed(bool toLeft) { return toLeft ? Vector2{-1.0f, 0.0f} * 0.1f : Vector2{1.0f, 0.0f} * 0.1f; }

void BulletBox::SetAtkData(std::shared_ptr<ATK_DATA> data) {
  atkData = std::move(data);
  lifeTime = atkData->bulletLiftTime;
  speed = speed * static_cast<float>(atkData->speed);
}

std::vector<Vector2> BulletBox::SamplePath(Vector2 start, Vector2 end) {
  std::vector<Vector2> samples;
  SamplePath(start, end, samples);
  return samples;
}

void BulletBox::SamplePath(Vector2 start, Vector2 end, std::vector<Vector2>& samples) {
  samples.clear();
  Vector2 move = end - start;
  float length = std::sqrt(move.x * move.x + move.y * move.y);
  Vector2 d = length > 0.00001f ? Vector2{move.x / length, move.y / length} : Vector2{0.0f, 0.0f};
  d = d * 0.5f;
  float total = std::fabs(end.x - start.x) + std::fabs(end.y - start.y);
  if (d.x == 0.0f && d.y == 0.0f) {
    // Too short to normalise: stepping by a zero direction would never reach the end, so
    // such a move samples its start point (when it moves at all) and then its end point.
    if (total > 0.0f) samples.push_back(start);
  } else if (!std::isfinite(total)) {
    // A move of no finite length (a position or speed gone infinite or NaN) would never
    // reach its end either; the step must still finish.
    samples.push_back(start);
  } else {
    for (int i = 0;; ++i) {
      Vector2 p = start + d * static_cast<float>(i);
      if (std::fabs(start.x - p.x) + std::fabs(start.y - p.y) >= total) break;
      samples.push_back(p);
    }
  }
  samples.push_back(end);
}

bool BulletBox::Ignores(const Box* box) const {
  for (const Box* b : ignoreBoxList) {
    if (b == box) return true;
  }
  return false;
}

void BulletBox::Upt() {
  Fly();
  // Reported however Upt was called, so that the world's index holds the bullet where it is.
  world.BoxMoved(*this);
}

void BulletBox::Fly() {
  if (lifeTime > 0) {
    lifeTime = lifeTime - 1;
    if (lifeTime == 0) {
      Destory();
      return;
    }
  }
  Vector2 start = pos;
  Vector2 end = start + speed;  // the speed is a distance per step here
  pos = end;
  SamplePath(start, end, samples);
  // One test of the search: true when it ends the search.
  auto test = [this](Box* box, Vector2 p) {
    // Disabled boxes stop a bullet too; random items never do.
    if (box->isDie || Ignores(box) || box->boxType == BOX_TYPE::randomItem) return false;
    if (!box->IsIn(p)) return false;
    pos = p;
    auto* player = dynamic_cast<PlayerBox*>(box);
    if (player != nullptr && player->MainState() == PlayerStateType::hide) return false;
    if (player != nullptr) HitPlayer(player);
    Destory();
    return true;
  };
  if (world.useFullWalk) {
    std::vector<Box*> all = world.alllist();
    for (Vector2 p : samples) {
      for (Box* box : all) {
        if (test(box, p)) return;
      }
    }
  } else {
    // The boxes that may hold a sample point, in the combined order: the same tests in the
    // same order minus those that cannot succeed. Nothing joins or leaves the world before the
    // search ends (a hit ends it).
    bool stopped = false;
    world.ForEachBoxNear(samples, [&](Box& box, Vector2 p) {
      stopped = test(&box, p);
      return !stopped;
    });
    if (stopped) return;
  }
  if (world.CheckOutside(pos)) Destory();
}

void BulletBox::HitPlayer(PlayerBox* player) {
  if (Ignores(player)) return;
  // A bullet from a level stone has no record of its own: it hits as a shooter's bullet does.
  int32_t hurtVal = atkData ? atkData->hurtVal : world.context().atkData.GetData(ATK_TYPE::normal)->hurtVal;
  player->data->Hurt(pCaster, hurtVal);
  Destory();
}
