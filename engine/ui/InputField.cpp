/*
 * Edits a UTF-8 string from the frame's typed text while the field has the focus, which UIEvents
 * holds for all fields. Update applies typed bytes, then Backspace, then Enter; a change reaches
 * the Text components through Refresh before onValueChanged runs.
 */
#include "engine/ui/InputField.h"

#include "engine/input/Input.h"
#include "engine/input/KeyCode.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Text.h"
#include "engine/ui/UIEvents.h"

namespace {
// Counts the bytes that do not continue a character (10xxxxxx), so a two-byte "é" counts once.
int CodepointCount(const std::string& s) {
  int n = 0;
  for (unsigned char c : s)
    if ((c & 0xC0) != 0x80) ++n;
  return n;
}

// Removes bytes back to and including the lead byte, so no half character is left at the end.
void PopCodepoint(std::string& s) {
  while (!s.empty()) {
    unsigned char c = static_cast<unsigned char>(s.back());
    s.pop_back();
    if ((c & 0xC0) != 0x80) break;
  }
}
}  // namespace

void InputField::Load(const TemplateFields& f) {
  text_ = f.Text("text", text_);
  textComponent = f.RefComponent<Text>("textComponent");
  placeholder = f.RefComponent<Text>("placeholder");
  password = f.Bool("password", password);
  characterLimit = f.Int("characterLimit", characterLimit);
}

// Load sets the text without showing it; the Text components get it here.
void InputField::Start() { Refresh(); }

void InputField::SetText(const std::string& text) {
  text_ = text;
  Refresh();
}

bool InputField::isFocused() const { return UIEvents::focused() == this; }

void InputField::ActivateInputField() {
  if (!isActiveAndEnabled() || isFocused()) return;
  if (InputField* other = UIEvents::focused()) other->DeactivateInputField();  // its edit ends
  UIEvents::SetFocus(this);
}

void InputField::DeactivateInputField() {
  if (!isFocused()) return;
  // The focus goes first, so an onEndEdit handler can focus another field without having that
  // undone here.
  UIEvents::SetFocus(nullptr);
  onEndEdit.Invoke(text_);
}

std::string InputField::DisplayText() const {
  if (!password) return text_;
  std::string bullets;
  for (int i = CodepointCount(text_); i > 0; --i) bullets += "\u2022";
  return bullets;
}

void InputField::Update() {
  if (!isFocused()) return;
  bool changed = false;
  for (char c : Input::inputString()) {
    // One line: line breaks and other control characters are not text.
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F) continue;
    // The limit is tested only where a character starts, so one that was let in gets all its
    // bytes. At the limit, the rest of the frame's typed text is dropped.
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80 && characterLimit > 0 && CodepointCount(text_) >= characterLimit)
      break;
    text_ += c;
    changed = true;
  }
  if (Input::GetKeyDown(KeyCode::Backspace) && !text_.empty()) {
    PopCodepoint(text_);
    changed = true;
  }
  if (changed) {
    Refresh();
    onValueChanged.Invoke(text_);
  }
  if (Input::GetKeyDown(KeyCode::Return) || Input::GetKeyDown(KeyCode::KeypadEnter)) {
    // Copied because onEndEdit handlers run inside the next call and may change the text before
    // onSubmit gets it.
    std::string submitted = text_;
    DeactivateInputField();
    onSubmit.Invoke(submitted);
  }
}

void InputField::OnDisable() {
  if (isFocused()) UIEvents::SetFocus(nullptr);
}

void InputField::Refresh() {
  if (textComponent) textComponent->text = DisplayText();
  if (placeholder) placeholder->object()->SetActive(text_.empty());
}

void InputField::RemapReferences(const std::function<Object*(Object*)>& copyOf) {
  // Signals hold actions bound in code to the original: the copy starts without them.
  onValueChanged = {};
  onEndEdit = {};
  onSubmit = {};
  // Clone copied the pointers as they were, so they still lead to the original's Text objects
  // until mapped here.
  if (textComponent) textComponent = copyOf(textComponent->object())->GetComponent<Text>();
  if (placeholder) placeholder = copyOf(placeholder->object())->GetComponent<Text>();
}
