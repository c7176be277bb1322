// The component of the headless demo scene (assets/scenes/HeadlessDemo.json): greets the
// name typed into the field when the button is pressed, and keeps a box moving so that a
// screenshot shows the world drawn under the canvas.
#include <cmath>

#include "engine/ui/Button.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/InputField.h"
#include "engine/scene/Object.h"
#include "engine/scene/TemplateFields.h"
#include "engine/ui/Text.h"
#include "engine/scene/Time.h"

namespace {
class HeadlessDemo : public Component {
 public:
  void Load(const TemplateFields& f) override {
    button = f.RefComponent<Button>("button");
    field = f.RefComponent<InputField>("field");
    status = f.RefComponent<Text>("status");
  }

  void Start() override {
    mover = Object::FindInScene("player");  // another root: not reachable by a template path
    if (button) button->onClick.AddListener([this] {
      if (status) status->text = "Hello, " + (field && !field->text().empty() ? field->text() : "stranger") + "!";
    });
  }

  void Update() override {
    if (mover) mover->localPosition.x = 3.0f * std::sin(Time::time());
  }

 private:
  Button* button = nullptr;
  InputField* field = nullptr;
  Text* status = nullptr;
  Object* mover = nullptr;
};
[[maybe_unused]] const bool registeredHeadlessDemo = ComponentRegistry::Add<HeadlessDemo>("HeadlessDemo");
}  // namespace
