/*
 * Places a dialog's buttons by setting the local x and y of their objects; z is kept and a null
 * button is skipped.
 */
#include "ui/ViewParts.h"

#include "engine/ui/Button.h"

namespace {
void MoveTo(Button* b, float x, float y) {
  if (!b) return;
  Object* o = b->object();
  o->localPosition = Vector3(x, y, o->localPosition.z);
}
}  // namespace

void ViewParts::LayOutButtons(Button* yes, Button* no, bool withNo, float x, float y, float hiddenY) {
  if (withNo) {
    MoveTo(no, -x, y);
    MoveTo(yes, x, y);
  } else {
    MoveTo(no, 0.0f, hiddenY);
    MoveTo(yes, 0.0f, y);
  }
}
