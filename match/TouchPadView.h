#pragma once
// Shows the on-screen pad only to a player who plays by touch, and lights each button while
// it is pressed. On the pad's root (ui/ControlPad); its buttons are the children that carry
// a CUIController. Hiding the pad only makes it transparent: its buttons keep working, and
// so do their keys.
//
// Modes (the TOUCH_PAD setting): "auto" shows the pad after a touch and hides it after a key
// or pad input (a move with no finger down); "on" and "off" keep it shown or hidden. The pad
// grows with the short side of a narrow or portrait screen, where the canvas gets more units
// than it needs and a button would be small under a thumb (a button the player placed with
// the touch-button editor stays where it was put). A copy of the pad whose buttons are
// switched off (the editor's) is left alone.
#include <string_view>
#include <vector>

#include "engine/render/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Vector3.h"

class CUIController;
class Image;
class Object;
class Text;

class TouchPadView : public Component {
 public:
  enum class Mode { autoShow, on, off };
  static inline Mode mode = Mode::autoShow;
  static Mode ModeNamed(std::string_view name);

  // A button's opacity while pressed, at least (shown, it has its own: the template's or
  // the "input.touch.opacity" setting's).
  static constexpr float kPressedAlpha = 0.6f;

  // How far up from the screen's bottom the shown pad reaches, in canvas units (0 while
  // hidden): the camera keeps the player above it.
  static float CoveredHeight();

  ~TouchPadView() override { OnDestroy(); }

  void Start() override;
  void Update() override;
  void OnDestroy() override;

  bool shown = true;
  // Whether the last input was a touch (true) or a key or pad (false).
  bool lastInputTouch = true;
  float scale = 1.0f;

 private:
  struct Button {
    Handle<Object> obj;
    CUIController* controller = nullptr;
    Image* image = nullptr;
    Color color;
    // The button's glyph, hidden with it.
    Text* label = nullptr;
    Color labelColor;
    Vector3 position;
    Vector3 localScale;
    float top = 0.0f;  // the button's top edge above the screen's bottom at scale 1
  };
  void Layout();
  std::vector<Button> buttons;
};
