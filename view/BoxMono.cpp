/*
 * Draws one simulation box. New builds the object and runs a first refresh, in which Init picks
 * the model by box type; later refreshes copy the box's state onto the tile and figure. OpUpdate
 * lets the box replay its queued operations on this view. Once the box dies or Detach is called
 * the box pointer is null and both passes do nothing. Parts are held by handles and looked up at
 * each use, because a part can be missing or gone. The colour table is static, loaded once and
 * shared by the views.
 */
#include "view/BoxMono.h"

#include <string>

#include "base/Log.h"
#include "engine/render/SpriteRenderer.h"
#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "players/PlayerBox.h"
#include "players/PlayerBoxData.h"
#include "sim/BoxRandomItem.h"
#include "sim/BulletBox.h"
#include "sim/IMatchHost.h"
#include "sim/World.h"
#include "view/ColorConfig.h"
#include "view/FigureOutline.h"
#include "view/JSprite.h"
#include "view/JTimeUpt.h"
#include "view/LabelMono.h"
#include "view/ScoreBurst.h"
#include "view/Tile.h"
#include "view/TintedSprites.h"
#include "view/ViewSound.h"

std::optional<std::map<BOX_TYPE, Color>> BoxMono::colorDict;
std::vector<Color> BoxMono::playerColors;
float BoxMono::passTime = 0.0f;

namespace {
// The outline: the figure's silhouette in white, this much larger, just behind it.
constexpr float kOutlineScale = 1.14f;

Color Scaled(Color c, float f) { return {c.r * f, c.g * f, c.b * f, c.a}; }
// Moves each channel 55 % of the way to 1, so 0.2 becomes 0.64; alpha is kept.
Color Lighter(Color c) { return {c.r + (1 - c.r) * 0.55f, c.g + (1 - c.g) * 0.55f, c.b + (1 - c.b) * 0.55f, c.a}; }

const char* AtkTypeName(ATK_TYPE t) { return t == ATK_TYPE::ice ? "ice" : "normal"; }
}  // namespace

BoxMono* BoxMono::New(Box* box) {
  Object* obj = Resources::Instantiate(kRenderObj, nullptr);
  if (!obj) return nullptr;
  obj->SetName(std::string(EnumName(box->boxType)));
  auto* mono = obj->AddComponent<BoxMono>();
  mono->box = box;
  mono->tile = obj->GetComponent<Tile>();
  // A box already dead destroys its new view in this refresh, at once outside a frame.
  Handle<BoxMono> alive(mono);
  mono->RenderUpdate();
  // Read through the handle, since mono may dangle after that refresh.
  return alive.get();
}

void BoxMono::OpUpdate() {
  if (!box || destroyed) return;
  box->RunOps(*this);
}

void BoxMono::RenderUpdate() {
  if (!box) return;
  if (box->isDie) {
    if (destroyed) return;
    Log::Info("BoxMono destroy:{0}", object()->name());
    // Set before Destroy, which can remove this view at once: no member may be touched after that
    // call.
    destroyed = true;
    box = nullptr;  // the world retires the box after this pass; never reach it again
    Object::Destroy(object());
    return;
  }
  // Has to come before the drawing below, which uses the colour and sprite it sets.
  Init();
  Vector2 p = smoother.Update(MotionSmoother::mode, box->pos, box->speed, box->world.updateIdx, passTime);
  object()->localPosition = {p.x, p.y, 0.0f};
  // A depth of 1200 is drawn as 899, so that a level's tiles cannot cover the figures.
  int depth = box->stoneData.depth < kTileDepthMax ? box->stoneData.depth : kTileDepthMax;
  if (Tile* t = tile.get()) t->Set(color, box->rwidth * 2.0f, box->rheight * 2.0f, depth);
  if (JSprite* s = sprite.get()) s->SetDir(box->isLeft);
  if (box->boxType == BOX_TYPE::player) PlayerRenderUpdate();
}

void BoxMono::PlayerRenderUpdate() {
  auto* player = static_cast<PlayerBox*>(box);
  // The moments a player hears, read from what the world did since the last refresh.
  if (player->data) {
    // Only a drop is heard, and once per refresh: from 5 to 2 plays one sound, a rise plays none.
    if (player->data->hp < lastHp) ViewSound::Play("hit");
    lastHp = player->data->hp;
  }
  // Fires on the step from 0 to a rank. A rank that stays does not fire again; one that returns to
  // 0 arms it again.
  if (player->rank > 0 && lastRank == 0) {
    Vector3 at = object()->position();
    ScoreBurst::Spawn({at.x, at.y, 0.0f}, player->rank, PlayerColor(player->id));
  }
  lastRank = player->rank;
  if (SpriteRenderer* o = outline.get()) {
    bool local = IsLocalPlayer();
    // Init leaves the outline off; it is switched here, and only when the answer changes.
    if (o->object()->activeSelf() != local) o->object()->SetActive(local);
  }
}

bool BoxMono::IsLocalPlayer() const {
  if (!box || box->boxType != BOX_TYPE::player) return false;
  // The box type check above is what permits the static_cast. The host is asked each time, so a
  // change of the current player shows at the next refresh.
  return static_cast<const PlayerBox*>(box)->id == box->world.host().currPlayerId();
}

// With a palette of 8, slot 3 gets colour 3, slot 11 the same at 0.6 brightness, slot 19 the same
// lightened, and slot 24 starts again at colour 0. A negative slot counts as 0; an empty palette
// gives white.
Color BoxMono::PlayerColor(int slot) {
  InitColorDict();
  if (playerColors.empty()) return Color::white();
  const int n = static_cast<int>(playerColors.size());
  if (slot < 0) slot = 0;
  Color base = playerColors[static_cast<size_t>(slot % n)];
  switch ((slot / n) % 3) {
    case 1: return Scaled(base, 0.6f);
    case 2: return Lighter(base);
    default: return base;
  }
}

// Runs once per view and needs a non-null box, which RenderUpdate checks before calling it.
void BoxMono::Init() {
  if (isInit) return;
  isInit = true;
  InitColorDict();
  Object* self = object();
  switch (box->boxType) {
    case BOX_TYPE::triggerScore: Resources::Instantiate("boxModel/score", self); break;
    case BOX_TYPE::bullet: {
      // A bullet built from a level stone has no attack record: it looks like a normal one.
      auto* bullet = dynamic_cast<BulletBox*>(box);
      ATK_TYPE type = bullet && bullet->atkData ? bullet->atkData->atkType : ATK_TYPE::normal;
      Resources::Instantiate(std::string("boxModel/bullet_") + AtkTypeName(type), self);
      break;
    }
    case BOX_TYPE::player: {
      auto* player = dynamic_cast<PlayerBox*>(box);
      if (Object* fig = Resources::Instantiate("boxModel/doge", self)) {
        if (Object* doge = fig->FindDeep("doge")) {
          sprite = doge->GetComponent<JSprite>();
          if (auto* r = doge->GetComponent<SpriteRenderer>()) {
            // The figure's frames, tinted once in the slot's colour.
            if (player) bodyColor = PlayerColor(player->id);
            // The outline draws the untinted frame (a light silhouette) behind each.
            std::map<const Sprite*, std::shared_ptr<Sprite>> plainFrames;
            // Takes the frame by reference, so the animation list itself ends up holding the
            // tinted frame. The plain one is remembered under the tinted frame's address, which is
            // how the outline finds it later.
            auto tint = [this, &plainFrames](std::shared_ptr<Sprite>& frame) {
              auto tinted = TintedSprites::Tinted(frame, bodyColor);
              plainFrames[tinted.get()] = frame;
              frame = tinted;
            };
            if (JSprite* js = sprite.get())
              for (AnimaData& anim : js->animaDataList)
                for (auto& frame : anim.sprites) tint(frame);
            // The renderer holds its own pointer to a frame, apart from the animation list, so it
            // is tinted separately.
            tint(r->sprite);
            figure = r;
            Object* o = Object::Create("outline", fig);
            o->localPosition = doge->localPosition;
            o->localScale = {kOutlineScale, kOutlineScale, 1.0f};
            auto* ring = o->AddComponent<SpriteRenderer>();
            // The key is the tinted frame, so this lookup has to follow the tinting and precede
            // the move of the map into the follower.
            ring->sprite = plainFrames[r->sprite.get()];
            ring->sortingOrder = r->sortingOrder - 1;
            auto* follower = o->AddComponent<FigureOutline>();
            follower->figure = r;
            follower->plainFrames = std::move(plainFrames);
            outline = ring;
            o->SetActive(false);
          }
        }
      }
      if (player && player->data) lastHp = player->data->hp;
      if (Object* labelObj = Resources::Instantiate("playerNameLabel", nullptr)) {
        if (auto* l = labelObj->GetComponent<LabelMono>()) {
          if (player) l->Set(player, this);
          label = l;
        } else {
          // Nothing else would hold this parentless object, so it is removed here.
          Object::Destroy(labelObj);
        }
      }
      break;
    }
    case BOX_TYPE::randomItem:
      if (Object* item = Resources::Instantiate("boxModel/RandomItemBox", self)) {
        // The countdown keeps its own pointer into the world, which Detach has to clear.
        if (auto* timeUpt = item->GetComponentInChildren<JTimeUpt>(true))
          timeUpt->timer = dynamic_cast<BoxRandomItem*>(box);
      }
      break;
    default: break;
  }
  color = getColor();
}

Color BoxMono::getColor() const {
  if (colorDict && box) {
    auto it = colorDict->find(box->boxType);
    if (it != colorDict->end()) return it->second;
  }
  // A box type without a table entry is fully transparent.
  return {1, 1, 1, 0};
}

void BoxMono::InitColorDict() {
  if (colorDict) return;
  // Made before loading, so that a failed load leaves an empty table and is not tried again for
  // each view until ResetColorDict.
  colorDict.emplace();
  if (auto config = ColorConfig::Load("ColorConfig")) {
    // When a box type is listed twice, the later record wins.
    for (const auto& rec : config->datas) (*colorDict)[rec.boxType] = rec.color;
    playerColors = config->playerColors;
  }
}

const std::map<BOX_TYPE, Color>* BoxMono::ColorDict() { return colorDict ? &*colorDict : nullptr; }
void BoxMono::ResetColorDict() {
  colorDict.reset();
  playerColors.clear();
}

// The label and the countdown hold pointers of their own into the world, so clearing box alone
// would leave them dangling.
void BoxMono::Detach() {
  box = nullptr;
  if (LabelMono* l = label.get()) l->player = nullptr;
  if (object())
    if (auto* timeUpt = object()->GetComponentInChildren<JTimeUpt>(true)) timeUpt->timer = nullptr;
}

// Repeated beCatch calls stay silent until another animation comes between.
void BoxMono::SetAnima(ANIMA_TYPE animaType) {
  // A player is caught the moment its figure turns to the carried one.
  if (animaType == ANIMA_TYPE::beCatch && lastAnima != ANIMA_TYPE::beCatch) ViewSound::Play("catch");
  lastAnima = animaType;
  if (JSprite* s = sprite.get()) s->SetAnima(animaType);
}

void BoxMono::ResetAnima() {
  // Queued when a player dies and goes back to the birth point: heard, and drawn there at once.
  ViewSound::Play("die");
  smoother.Snap();
  if (JSprite* s = sprite.get()) s->Reset();
}

// Hides the figure alone; the name label stays, unlike in SetViewActive.
void BoxMono::SetSpriteVisible(bool visible) {
  if (JSprite* s = sprite.get()) s->object()->SetActive(visible);
}

void BoxMono::SetViewActive(bool active) {
  object()->SetActive(active);
  // The label is not below this object, so it has to be switched separately.
  if (LabelMono* l = label.get()) l->object()->SetActive(active);
}

void BoxMono::OnDestroy() {
  // The label is not a child (it lives on the canvas); it goes with its player's view.
  if (LabelMono* l = label.get()) {
    l->player = nullptr;
    Object::Destroy(l->object());
  }
}
