#include "view/LabelMono.h"

#include <optional>
#include <string>

#include "engine/render/Camera.h"
#include "engine/ui/Canvas.h"
#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "bus/JMsg.h"
#include "players/PlayerBox.h"
#include "view/BoxMono.h"
#include "view/IMatchView.h"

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
  IMatchView* match = IMatchView::Current();
  if (match && match->IsSync()) return;
  if (std::optional<std::string> name = match ? match->PlayerName(player->id) : std::nullopt; name && text)
    text->text = *name;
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
