#pragma once
// A one-line text field. A tap focuses it; while focused, typed text is appended,
// Backspace removes the last character, Enter (or the keypad's) submits and ends the
// edit; a touch that begins anywhere else ends the edit too. It shows its text (or the
// placeholder, when empty) through its Text components; in password mode the text shows
// as bullets and is never written to the log.
//
// Template fields: text, textComponent and placeholder (references to Text objects),
// password, characterLimit (0: none).
#include <string>

#include "engine/scene/Component.h"
#include "engine/scene/Signal.h"

class Text;

class InputField : public Component {
 public:
  Text* textComponent = nullptr;
  Text* placeholder = nullptr;
  bool password = false;
  int characterLimit = 0;

  Signal<const std::string&> onValueChanged;
  Signal<const std::string&> onEndEdit;  // every end of an edit, with the text
  Signal<const std::string&> onSubmit;   // Enter only

  const std::string& text() const { return text_; }
  void SetText(const std::string& text);  // no onValueChanged
  bool isFocused() const;
  void ActivateInputField();
  void DeactivateInputField();

  // The text as the screen shows it (bullets in password mode).
  std::string DisplayText() const;

  void Load(const TemplateFields& fields) override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<InputField>(*this); }
  void RemapReferences(const std::function<Object*(Object*)>& copyOf) override;
  void Start() override;
  void Update() override;
  void OnDisable() override;
  bool TakesTouches() const override { return true; }
  void OnPointerClick() override { ActivateInputField(); }

 private:
  void Refresh();
  std::string text_;
};
