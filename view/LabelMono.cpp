/*
 * Turns each player's world position into a canvas position and keeps the names from overlapping.
 * Awake enters the label in a shared list; Start moves it onto the canvas and begins listening for
 * the catch-up messages. LateUpdate then records the wanted place, width and visibility, and
 * StackAll reads those records across the list to place the shown labels. Because the list holds
 * raw pointers, a label has to leave it before it is freed.
 */
#include "view/LabelMono.h"

#include <algorithm>
#include <cmath>
#include <optional>
#include <string>

#include "bus/JMsg.h"
#include "engine/render/Camera.h"
#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/Text.h"
#include "players/PlayerBox.h"
#include "sim/IMatchHost.h"
#include "sim/World.h"
#include "view/BoxMono.h"
#include "view/IMatchView.h"

Handle<Object> LabelMono::canvas;

namespace {
std::vector<LabelMono*>& Labels() {
  static std::vector<LabelMono*> labels;
  return labels;
}
constexpr float kMinWidth = 60.0f;
constexpr float kMargin = 12.0f;
}  // namespace

const std::vector<LabelMono*>& LabelMono::All() { return Labels(); }

float LabelMono::Width() {
  // Measured again only when the name changes.
  if (!text) return kMinWidth + kMargin;
  if (text->text != measuredText || width <= 0.0f) {
    measuredText = text->text;
    width = std::max(text->preferredWidth(), kMinWidth) + kMargin;
  }
  return width;
}

void LabelMono::StackAll() {
  std::vector<LabelMono*> shownLabels;
  for (LabelMono* l : Labels())
    if (l->shown && l->player) shownLabels.push_back(l);
  // Lower slots are placed first and keep their wanted place, whatever order the labels registered
  // in.
  std::stable_sort(shownLabels.begin(), shownLabels.end(),
                   [](const LabelMono* a, const LabelMono* b) { return a->player->id < b->player->id; });
  std::vector<Vector2> placed;
  for (LabelMono* l : shownLabels) {
    Vector2 at = l->wanted;
    float w = l->width;
    // Raised until it overlaps none placed before; each raise clears one label, so this
    // ends within as many passes as there are labels.
    for (size_t pass = 0; pass <= placed.size(); ++pass) {
      bool clear = true;
      for (size_t j = 0; j < placed.size(); ++j) {
        const LabelMono* other = shownLabels[j];
        // placed[j] belongs to shownLabels[j], as both fill in the same order. The strict
        // comparison lets labels exactly one row apart stand. Three labels wanted at y 100 end at
        // 100, 148 and 196.
        if (std::fabs(at.x - placed[j].x) < (w + other->width) * 0.5f && std::fabs(at.y - placed[j].y) < kRowHeight) {
          at.y = placed[j].y + kRowHeight;
          clear = false;
        }
      }
      if (clear) break;
    }
    placed.push_back(at);
    l->object()->localPosition = {at.x, at.y, 0.0f};
  }
}

Object* LabelMono::canvasRect() { return canvas.get(); }

void LabelMono::Awake() {
  if (Object* marker = object()->FindDeep("meMarker")) {
    meMarker = marker;
    // Hidden until LateUpdate can tell whether this label's player is the local one.
    marker->SetActive(false);
  }
  // The name's own text (the marker is a text too).
  text = object()->GetComponent<Text>();
  if (!text) text = object()->GetComponentInChildren<Text>(true);
  Labels().push_back(this);
  registered = true;
}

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
  // When no name is given, the text already shown stays.
  if (std::optional<std::string> name = match ? match->PlayerName(player->id) : std::nullopt; name && text)
    text->text = *name;
  Object* target = playerTrans.get();
  Camera* cam = Camera::main();
  if (player->enable && target && cam) {
    Vector3 v = cam->WorldToViewportPoint(target->position());
    Rect r = Canvas::CanvasRect();
    float w = r.width;
    float h = r.height;
    // Viewport fractions become offsets from the canvas centre: 0.75 across a canvas 1000 wide
    // gives 750 - 500 = 250.
    wanted = {v.x * w + w * -0.5f, v.y * h + h * -0.5f};
    // Called for its side effect: StackAll reads the stored width and does not measure.
    Width();
    shown = true;
  } else {
    wanted = {0.0f, kHiddenY};
    shown = false;
    // Moved away here directly, because StackAll skips labels that are not shown.
    object()->localPosition = {0.0f, kHiddenY, 0.0f};
  }
  if (Object* marker = meMarker.get()) {
    bool local = player->id == player->world.host().currPlayerId();
    if (marker->activeSelf() != local) marker->SetActive(local);
  }
  // Labels updated later this frame still hold their previous wanted place, so the last label's
  // call settles the layout.
  StackAll();
}

void LabelMono::OnSyncBegin() { object()->SetActive(false); }
void LabelMono::OnSyncEnd() { object()->SetActive(true); }

void LabelMono::Unregister() {
  // Reached from both OnDestroy and the destructor; the flag makes the second call do nothing.
  if (registered) std::erase(Labels(), this);
  registered = false;
}

void LabelMono::OnDestroy() {
  Unregister();
  // Start subscribes only once it has found a canvas, so without one there is nothing to remove.
  if (!listening) return;
  JMsg::instance().RemoveMsg(GameEvent::SYNC_BEGIN, this, &LabelMono::OnSyncBegin);
  JMsg::instance().RemoveMsg(GameEvent::SYNC_END, this, &LabelMono::OnSyncEnd);
}
