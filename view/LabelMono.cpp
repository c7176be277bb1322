#include "view/LabelMono.h"

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "match/GameMono.h"
#include "bus/JMsg.h"
#include "players/PlayerBox.h"
#include "session/RoomMgr.h"
#include "view/BoxMono.h"

Handle<Object> LabelMono::canvas;

Object* LabelMono::canvasRect() { return canvas.get(); }

void LabelMono::Awake() { text = object()->GetComponentInChildren<Text>(true); }

void LabelMono::Set(PlayerBox* player_, BoxMono* view) {
  player = player_;
  playerTrans = view ? view->object() : nullptr;
  object()->SetActive(true);
}

void LabelMono::Start() {
  if (!canvas) canvas = Object::FindInScene("UICanvas");
  Object* c = canvas.get();
  if (!c) return;
  object()->SetParent(c);
  object()->localScale = {1.0f, 1.0f, 1.0f};
  onCanvas = true;
  JMsg::instance().ListenMsg(GameEvent::SYNC_BEGIN, this, &LabelMono::OnSyncBegin);
  JMsg::instance().ListenMsg(GameEvent::SYNC_END, this, &LabelMono::OnSyncEnd);
  listening = true;
}

void LabelMono::LateUpdate() {
  if (!onCanvas || !player) return;
  // The label reads the world: not while a catch-up run steps it on another thread.
  if (GameMono* host = GameMono::instance(); host && host->IsSync()) return;
  const auto& names = RoomMgr::instance().playerNameList;
  if (player->id >= 0 && player->id < static_cast<int>(names.size()) && text)
    text->text = names[static_cast<size_t>(player->id)].playerName;
  Object* target = playerTrans.get();
  Camera* cam = Camera::main();
  if (player->enable && target && cam) {
    Vector3 v = cam->WorldToViewportPoint(target->position());
    Rect r = Canvas::CanvasRect();
    float w = r.width;
    float h = r.height;
    object()->localPosition = {v.x * w + w * -0.5f, v.y * h + h * -0.5f, 0.0f};
  } else {
    object()->localPosition = {0.0f, kHiddenY, 0.0f};
  }
}

void LabelMono::OnSyncBegin() { object()->SetActive(false); }
void LabelMono::OnSyncEnd() { object()->SetActive(true); }

void LabelMono::OnDestroy() {
  if (!listening) return;
  JMsg::instance().RemoveMsg(GameEvent::SYNC_BEGIN, this, &LabelMono::OnSyncBegin);
  JMsg::instance().RemoveMsg(GameEvent::SYNC_END, this, &LabelMono::OnSyncEnd);
}

BP_REGISTER_COMPONENT(LabelMono);
