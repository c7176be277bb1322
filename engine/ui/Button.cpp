#include "engine/Button.h"

#include "engine/TemplateFields.h"

void Button::Load(const TemplateFields& f) { interactable = f.Bool("interactable", interactable); }

void Button::OnPointerClick() {
  if (interactable) onClick.Invoke();
}
