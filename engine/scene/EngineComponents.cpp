/*
 * Pairs each built-in component's name with a factory that returns a new component, not yet
 * attached to an object and owned by whoever called the factory.
 */
#include "engine/scene/EngineComponents.h"

#include "engine/render/Camera.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/ui/Button.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Image.h"
#include "engine/ui/InputField.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"

void RegisterEngineComponents() {
  // The names are plain strings tied to the types by hand, so renaming a class leaves its entry
  // unchanged. Each lambda spells out the base pointer, which gives all the factories one return
  // type.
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
