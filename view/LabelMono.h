#pragma once
// The name label that follows one player on the UI canvas. Made by the player's box view
// (template "playerNameLabel"); it places itself on the canvas named "UICanvas" when it
// starts (found again when the last one has gone with its scene; with none, the label does
// nothing). Hidden while the host catches up, out of sight while its player is not in play.
// Labels that would overlap (players side by side, or stacked at the birth point) are put
// one above the other, in slot order; the local player's label shows its marker (the
// child "meMarker", a small arrow over the name).
#include <string>
#include <vector>

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Vector2.h"

class BoxMono;
class Object;
class PlayerBox;
class Text;

class LabelMono : public Component {
 public:
  // Where a label goes while its player is out of play.
  static constexpr float kHiddenY = 9999.0f;

  // A label's height on the canvas, the step by which overlapping labels are stacked.
  static constexpr float kRowHeight = 48.0f;

  PlayerBox* player = nullptr;
  Handle<Object> playerTrans;
  Text* text = nullptr;
  Handle<Object> meMarker;
  // Where the label would stand alone (canvas units), before stacking.
  Vector2 wanted{0.0f, kHiddenY};
  bool shown = false;
  float width = 0.0f;  // its text's, measured when placed

  ~LabelMono() override { Unregister(); }

  void Set(PlayerBox* player, BoxMono* view);

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

  void OnSyncBegin();
  void OnSyncEnd();

  // The canvas the labels are on; null when none was found.
  static Object* canvasRect();
  // Places every label shown: at its wanted place, raised by whole rows above the labels of
  // lower slots it would overlap.
  static void StackAll();
  // The labels alive, in the order they started.
  static const std::vector<LabelMono*>& All();

 private:
  float Width();
  void Unregister();
  std::string measuredText;

  bool onCanvas = false;
  bool listening = false;
  bool registered = false;
  static Handle<Object> canvas;
};
