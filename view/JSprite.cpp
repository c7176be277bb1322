#include "view/JSprite.h"

#include <optional>
#include <random>
#include <string_view>

#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "engine/scene/TemplateFields.h"

namespace {
// The blink's dice: presentation only, never seen by the simulation.
float Uniform01() {
  static std::minstd_rand engine{std::random_device{}()};
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine);
}

std::optional<int> AnimaByName(std::string_view name) {
  static constexpr std::string_view names[] = {"move", "idle", "jump", "show", "catchIdle", "catchMove", "beCatch"};
  for (int i = 0; i < 7; ++i)
    if (names[i] == name) return i;
  return std::nullopt;
}
}  // namespace

void JSprite::Load(const TemplateFields& f) {
  animaFrameSpeed = f.Int("animaFrameSpeed", animaFrameSpeed);
  if (animaFrameSpeed < 1) animaFrameSpeed = 1;  // a speed of 0 would divide by zero
  for (const TemplateFields& rec : f.List("animaDataList")) {
    AnimaData data;
    data.name = rec.Text("name");
    data.animaType = static_cast<ANIMA_TYPE>(rec.Enum("animaType", AnimaByName, 0));
    for (const std::string& path : rec.TextList("sprites")) {
      // A missing frame is reported by the loader and left out.
      if (auto sprite = Resources::LoadSprite(path)) data.sprites.push_back(std::move(sprite));
    }
    animaDataList.push_back(std::move(data));
  }
}

SpriteRenderer* JSprite::Renderer() {
  if (!s && object()) s = object()->GetComponent<SpriteRenderer>();
  return s;
}

void JSprite::Update() {
  ++frameCount;
  PlayAnima();
}

void JSprite::SetAnima(ANIMA_TYPE type) {
  if (type == animaType) return;
  // Running does not cut a jump short; every other change goes through.
  if (type == ANIMA_TYPE::move && animaType == ANIMA_TYPE::jump) return;
  animaIdx = 0;
  animaType = type;
}

void JSprite::Reset() {
  animaIdx = 0;
  animaFrameSpeed = kFrameSpeed;
  frameCount = 0;
}

void JSprite::SetDir(bool toLeft) {
  if (SpriteRenderer* r = Renderer()) r->flipX = !toLeft;
}

const AnimaData& JSprite::FindAnimaData(ANIMA_TYPE type) const {
  static const AnimaData empty;
  for (const AnimaData& d : animaDataList)
    if (d.animaType == type) return d;
  return empty;
}

void JSprite::PlayAnima() {
  if (frameCount % animaFrameSpeed != 0) return;
  const AnimaData& data = FindAnimaData(animaType);
  if (data.sprites.empty()) return;
  const int count = static_cast<int>(data.sprites.size());
  animaIdx %= count;
  int shown = animaIdx;
  if (animaType == ANIMA_TYPE::idle) {
    // Open eyes, and a blink about once in 25 animation frames; an idle of one frame only
    // ever shows that frame.
    shown = (Uniform01() < 0.96f || count < 2) ? 0 : 1;
  }
  if (SpriteRenderer* r = Renderer()) r->sprite = data.sprites[static_cast<size_t>(shown)];
  ++animaIdx;
}
