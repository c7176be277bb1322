#include "ui/ViewTexts.h"

#include "engine/scene/Object.h"
#include "engine/scene/Engine.h"
#include "engine/ui/Text.h"
#include "session/StringTable.h"

void ViewTexts::Localize(Object* root) {
  if (!root) return;
  if (Text* text = root->GetComponent<Text>()) {
    if (auto key = StringTable::KeyOf(text->text)) text->text = StringTable::Get(*key);
  }
  for (const auto& child : root->children()) Localize(child.get());
}

void ViewTexts::LocalizeAll() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  for (Object* root : engine->RootsInDrawOrder()) Localize(root);
}
