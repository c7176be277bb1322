/*
 * Shrinks the fill from the width captured in Awake, so repeated SetVal calls don't compound.
 */
#include "view/JHpBar.h"

#include "engine/scene/Object.h"

void JHpBar::Awake() {
  fgTrans = object()->Find("fg");
  if (fgTrans) widthMax = fgTrans->localScale.x;
}

void JHpBar::SetVal(float fVal) {
  if (!fgTrans) return;
  fgTrans->localScale.x = widthMax * fVal;
  // At 0.25 a one-unit bar's fill centres on -0.375, so its left end stays at -0.5.
  fgTrans->localPosition = {-(0.5f - fVal * 0.5f), 0.0f, 0.0f};
}
