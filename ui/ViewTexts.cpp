/*
 * Walks an object tree depth first and replaces each label's text with the current language's
 * wording, finding the key from the text shown now. Text that matches no key stays as it is.
 */
#include "ui/ViewTexts.h"

#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "ui/CmdUI.h"

void ViewTexts::Localize(Object* root) {
  if (!root) return;
  if (Text* text = root->GetComponent<Text>()) {
    if (auto key = CmdUI::TextKeyOf(text->text)) text->text = CmdUI::Text(*key);
  }
  for (const auto& child : root->children()) Localize(child.get());
}

void ViewTexts::LocalizeAll() {
  Engine* engine = Engine::Current();
  if (!engine) return;
  for (Object* root : engine->RootsInDrawOrder()) Localize(root);
}
