/*
 * Awake looks the image up once; Update does nothing when the object has none.
 */
#include "ui/CUILoading.h"

#include <algorithm>

#include "engine/scene/Object.h"
#include "engine/ui/Image.h"

void CUILoading::Awake() { image = object()->GetComponent<Image>(); }

void CUILoading::Update() {
  if (!image) return;
  image->color.a = std::clamp(object()->localScale.z, 0.0f, 1.0f);
}
