#pragma once
// The name label that follows one player on the UI canvas. Made by the player's box view
// (template "playerNameLabel"); it places itself on the canvas named "UICanvas" when it
// starts (found again when the last one has gone with its scene; with none, the label does
// nothing). Hidden while the host catches up, out of sight while its player is not in play.
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"

class BoxMono;
class Object;
class PlayerBox;
class Text;

class LabelMono : public Component {
 public:
  // Where a label goes while its player is out of play.
  static constexpr float kHiddenY = 9999.0f;

  PlayerBox* player = nullptr;
  Handle<Object> playerTrans;
  Text* text = nullptr;

  void Set(PlayerBox* player, BoxMono* view);

  void Awake() override;
  void Start() override;
  void LateUpdate() override;
  void OnDestroy() override;

  void OnSyncBegin();
  void OnSyncEnd();

  // The canvas the labels are on; null when none was found.
  static Object* canvasRect();

 private:
  bool onCanvas = false;
  bool listening = false;
  static Handle<Object> canvas;
};
