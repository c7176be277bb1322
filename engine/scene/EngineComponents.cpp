#include "engine/EngineComponents.h"

#include "engine/Button.h"
#include "engine/Camera.h"
#include "engine/Canvas.h"
#include "engine/ComponentRegistry.h"
#include "engine/Image.h"
#include "engine/InputField.h"
#include "engine/RectTransform.h"
#include "engine/SpriteRenderer.h"
#include "engine/Text.h"

void RegisterEngineComponents() {
  auto add = [](const char* name, auto make) { ComponentRegistry::Add(name, make); };
  add("Canvas", [] { return std::unique_ptr<Component>(new Canvas()); });
  add("RectTransform", [] { return std::unique_ptr<Component>(new RectTransform()); });
  add("Text", [] { return std::unique_ptr<Component>(new Text()); });
  add("Image", [] { return std::unique_ptr<Component>(new Image()); });
  add("Button", [] { return std::unique_ptr<Component>(new Button()); });
  add("InputField", [] { return std::unique_ptr<Component>(new InputField()); });
  add("SpriteRenderer", [] { return std::unique_ptr<Component>(new SpriteRenderer()); });
  add("Camera", [] { return std::unique_ptr<Component>(new Camera()); });
}
