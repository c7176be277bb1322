#pragma once
// A test component that turns the field it sits on into a password field (templates can say
// "password": true; this shows a component on the same object changing another before it
// starts). The test scene "Form" puts it on pwdInput, so every suite that loads that scene
// includes this header, in one source file of its executable.
#include "engine/scene/Component.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/InputField.h"

class PasswordMode : public Component {
 public:
  void Awake() override { GetComponent<InputField>()->password = true; }
};
[[maybe_unused]] const bool registeredPasswordMode = ComponentRegistry::Add<PasswordMode>("PasswordMode");
