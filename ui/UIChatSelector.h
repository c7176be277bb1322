#pragma once
// The quick-chat gesture: a finger that presses on (or slides onto) the quick-chat button
// is followed; the options appear, the option under the finger is previewed in quotes, and
// lifting the finger on an option sends its quick message. Lifting anywhere else, or a
// finger that vanishes, sends nothing. Runs over the engine's current touches in the order
// the fingers went down, once per rendered frame.
//
// Children found by name (on the view it sits on): btnQuick, quick0 ... quick3 (options),
// quickPreview (label).
#include <vector>

#include "engine/scene/Vector2.h"
#include "ui/UIBase.h"

class RectTransform;
class Text;

class UIChatSelector : public UIBase {
 public:
  static constexpr int kOptionCount = 4;

  int fingerId = -1;
  Text* label = nullptr;
  RectTransform* mainRect = nullptr;
  std::vector<RectTransform*> rects;

  void OnAwake() override;
  void Start() override;
  void Update() override;

  // Sends quick message i when there is one and it is not empty.
  void RunTrigger(int i);

 private:
  void Idle();
  void ShowOptions(bool on);
  void Hover(Vector2 screenPos);
  int OptionAt(Vector2 screenPos) const;
};
