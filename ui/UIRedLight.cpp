#include "ui/UIRedLight.h"

#include "engine/ui/Image.h"
#include "engine/scene/Object.h"
#include "bus/JMsg.h"

void UIRedLight::OnAwake() { image = object()->GetComponentInChildren<Image>(true); }

void UIRedLight::Start() {
  JMsg::instance().ListenMsg(GameEvent::RED_LIGHT, this, &UIRedLight::Show);
  listening = true;
}

void UIRedLight::OnDestroy() {
  if (listening) JMsg::instance().RemoveMsg(GameEvent::RED_LIGHT, this, &UIRedLight::Show);
  UIBase::OnDestroy();
}

void UIRedLight::Show() { time = timeMax; }

void UIRedLight::Update() {
  if (time < 0) return;
  int v = time > timeMax / 2 ? timeMax - time : time;
  alpha = static_cast<float>(v) / static_cast<float>(timeMax) * 2.0f;
  if (image) image->color.a = alpha * 0.3f;
  --time;
}
