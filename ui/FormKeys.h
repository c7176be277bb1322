#pragma once
// The keyboard of a form: Tab and Shift+Tab move the focus through the form's text fields in
// their order (wrapping round), Enter runs the form's default action (log in, OK), Escape its
// cancel. Only the form on top hears the keys: a dialog's form (isDialog) wins over a view's,
// and among equals the one enabled last; no form hears them while the waiting view covers the
// screen. Enter in a text field ends its edit as well (the field's own rule), so a form's
// Enter is one press whatever has the focus. Main thread only.
#include <functional>
#include <vector>

#include "engine/scene/Component.h"

class InputField;

class FormKeys : public Component {
 public:
  std::vector<InputField*> fields;  // in Tab order
  std::function<void()> onEnter;    // may be empty
  std::function<void()> onEscape;   // may be empty
  bool isDialog = false;

  // The form that hears the keys this frame, or null.
  static FormKeys* Top();
  // A form acted on a key in this frame (so the key is spent).
  static bool HandledThisFrame();

  // Focuses the field after (or, with `back`, before) the focused one; the first (last) when
  // none of the form's fields has the focus.
  void MoveFocus(bool back);

  void OnEnable() override;
  void OnDisable() override;
  void Update() override;

 private:
  long order = 0;  // when it was last enabled
  int enabledFrame = -1;
};
