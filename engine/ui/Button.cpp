/*
 * Passes a click to onAnyClick and then onClick, or to neither when interactable is false.
 */
#include "engine/ui/Button.h"

#include "engine/scene/TemplateFields.h"

void Button::Load(const TemplateFields& f) { interactable = f.Bool("interactable", interactable); }

void Button::OnPointerClick() {
  if (!interactable) return;
  if (onAnyClick) onAnyClick(*this);
  onClick.Invoke();
}
