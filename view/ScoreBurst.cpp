/*
 * Builds a root object with a ring of sparks and a rank text as its children, then animates them
 * by frame time. Spawn sets up everything, including the starting velocities; Update ages the
 * burst, moves and fades the parts, and destroys the root once kLifeTime is reached.
 */
#include "view/ScoreBurst.h"

#include <cmath>

#include "engine/platform/Random.h"
#include "engine/render/Sprite.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/Time.h"
#include "engine/ui/Text.h"
#include "view/ViewSound.h"

namespace {
constexpr int kSortingOrder = 990;  // above the figures and their countdowns
constexpr float kGravity = -6.0f;
}  // namespace

std::string ScoreBurst::RankText(int rank) { return "No." + std::to_string(rank); }

ScoreBurst* ScoreBurst::Spawn(Vector3 where, int rank, Color color) {
  Object* root = Object::Create("scoreBurst");
  root->localPosition = where;
  auto* burst = root->AddComponent<ScoreBurst>();
  std::shared_ptr<Sprite> square = Resources::LoadSprite(Sprite::kSquarePath, 100.0f);
  for (int i = 0; i < kParticles; ++i) {
    Object* p = Object::Create("spark", root);
    p->localScale = {8.0f, 8.0f, 1.0f};  // 0.08 units
    auto* r = p->AddComponent<SpriteRenderer>();
    r->sprite = square;
    // Every third spark gold, the rest in the scorer's colour.
    r->color = i % 3 == 0 ? Color{1.0f, 0.85f, 0.3f, 1.0f} : color;
    r->sortingOrder = kSortingOrder;
    // Each of the 18 sparks has its own 20-degree sector; a random value of 0.5 turns spark 1 from
    // 20 to 26 degrees.
    float angle = (static_cast<float>(i) + Random::value() * 0.6f) * 6.2831853f / kParticles;
    float speed = 2.0f + Random::value() * 1.5f;
    // The extra 1.5 lifts the whole ring before gravity takes over: a spark leaving straight up at
    // 2 + 1.5 is falling at about 1.9 by the end.
    burst->particles.push_back({p, std::cos(angle) * speed, std::sin(angle) * speed + 1.5f});
  }
  Object* label = Object::Create("rankLabel", root);
  label->localPosition = {0.0f, 0.6f, 0.0f};
  auto* text = label->AddComponent<Text>();
  text->text = RankText(rank);
  text->fontSize = 48;
  text->color = Color{1.0f, 0.95f, 0.55f, 1.0f};
  text->alignment = TextAnchor::MiddleCenter;
  text->sortingOrder = kSortingOrder + 1;
  burst->rankLabel = text;
  ViewSound::Play("score");
  return burst;
}

void ScoreBurst::Update() {
  float dt = Time::deltaTime();
  age += dt;
  if (age >= kLifeTime) {
    Object::Destroy(object());
    // Leaving here also keeps fade above zero for the code below.
    return;
  }
  float fade = 1.0f - age / kLifeTime;
  for (Particle& p : particles) {
    p.vy += kGravity * dt;
    p.obj->localPosition = p.obj->localPosition + Vector3{p.vx * dt, p.vy * dt, 0.0f};
    if (auto* r = p.obj->GetComponent<SpriteRenderer>()) r->color.a = fade;
  }
  if (rankLabel) {
    Object* o = rankLabel->object();
    o->localPosition = o->localPosition + Vector3{0.0f, kRiseSpeed * dt, 0.0f};
    // The rank stays opaque for the first half of the burst while the sparks already fade; at
    // three quarters its alpha is 0.5.
    rankLabel->color.a = std::min(1.0f, fade * 2.0f);
  }
}
