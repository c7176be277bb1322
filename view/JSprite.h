#pragma once
// Frame-by-frame animation of the player figure. The player's states pick the animation
// through view operations; the figure advances its frames by itself on the rendered-frame
// clock and faces the player's direction (the frames are drawn facing left, a figure facing
// right is mirrored). Presentation only: nothing here reaches the simulation.
//
// Template fields: animaDataList ([{"name", "animaType", "sprites": [paths]}]), animaFrameSpeed.
#include <memory>
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "sim/IBoxView.h"

class Sprite;
class SpriteRenderer;

struct AnimaData {
  std::string name;
  ANIMA_TYPE animaType = ANIMA_TYPE::move;
  std::vector<std::shared_ptr<Sprite>> sprites;
};

class JSprite : public Component {
 public:
  static constexpr int kFrameSpeed = 3;

  ANIMA_TYPE animaType = ANIMA_TYPE::move;
  std::vector<AnimaData> animaDataList;
  int animaIdx = 0;
  int animaFrameSpeed = kFrameSpeed;
  int frameCount = 0;
  SpriteRenderer* s = nullptr;

  void Load(const TemplateFields& fields) override;
  void Start() override { Renderer(); }
  void Update() override;

  void SetAnima(ANIMA_TYPE animaType);
  void Reset();
  void SetDir(bool toLeft);
  // The first entry of that type, or an empty record.
  const AnimaData& FindAnimaData(ANIMA_TYPE animaType) const;
  void PlayAnima();

 private:
  // Taken when first needed: the box view turns the figure before its first Start.
  SpriteRenderer* Renderer();
};
