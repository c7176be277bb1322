#pragma once
// A bar with a fill (the child "fg"). A value of 1 shows the fill at the width it was
// authored with; a smaller value shrinks it from the right, keeping the left end in place
// for a bar one unit wide.
#include "engine/scene/Component.h"

class Object;

class JHpBar : public Component {
 public:
  Object* fgTrans = nullptr;
  float widthMax = 1.0f;

  void Awake() override;
  void SetVal(float fVal);
};
