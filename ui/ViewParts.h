#pragma once
// Small helpers the views share: finding a named part of a view, and the layout of a
// dialog's OK and No buttons.
#include <string_view>

#include "base/Log.h"
#include "engine/scene/Object.h"

class Button;

class ViewParts {
 public:
  // The T on the first object named `name` below `root` (inactive ones too); null, with
  // one error line naming the view and the part, when there is none.
  template <class T>
  static T* Find(Object* root, std::string_view name) {
    Object* part = root ? root->FindDeep(name) : nullptr;
    T* c = part ? part->GetComponent<T>() : nullptr;
    if (!c) Log::Err("view {0}: no part {1}", root ? root->name() : std::string("?"), name);
    return c;
  }

  // With both buttons: No at (-x, y), Yes at (x, y). With Yes alone: Yes at (0, y) and
  // No at (0, hiddenY), out of sight.
  static void LayOutButtons(Button* yes, Button* no, bool withNo, float x, float y, float hiddenY);
};
