#pragma once
// The outline of the local player's figure: the figure's current frame, untinted (a light
// silhouette), drawn a little larger just behind it. On the outline's own object, under the
// figure; it follows the frame the figure's animation chose, after it chose it.
#include <map>
#include <memory>

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

class Sprite;
class SpriteRenderer;

class FigureOutline : public Component {
 public:
  // The figure's renderer, and each of its tinted frames' untinted original.
  Handle<SpriteRenderer> figure;
  std::map<const Sprite*, std::shared_ptr<Sprite>> plainFrames;

  void LateUpdate() override;
};
