/*
 * The sync events and Update share one countdown, hideTime. While it is 0 and the view is visible,
 * nothing hides it.
 */
#include "ui/UISync.h"

#include "bus/JMsg.h"
#include "engine/scene/Object.h"

void UISync::OnAwake() {
  hideTime = 2;
  JMsg::instance().ListenMsg(GameEvent::SYNC_BEGIN, this, &UISync::OnSyncBegin);
  JMsg::instance().ListenMsg(GameEvent::SYNC_END, this, &UISync::OnSyncEnd);
}

void UISync::OnDestroy() {
  JMsg::instance().RemoveMsg(GameEvent::SYNC_BEGIN, this, &UISync::OnSyncBegin);
  JMsg::instance().RemoveMsg(GameEvent::SYNC_END, this, &UISync::OnSyncEnd);
  UIBase::OnDestroy();
}

void UISync::SetVisible(bool on) {
  visible = on;
  for (int i = 0; i < object()->childCount(); ++i) object()->GetChild(i)->SetActive(on);
}

void UISync::OnSyncBegin() {
  SetVisible(true);
  // Stops a running countdown, so an earlier sync's end cannot hide this one.
  hideTime = 0;
}

void UISync::OnSyncEnd() { hideTime = 2; }

void UISync::Update() {
  if (!visible || hideTime <= 0) return;
  // From 2, the second Update hides it.
  if (--hideTime == 0) SetVisible(false);
}
