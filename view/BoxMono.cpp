#include "view/BoxMono.h"

#include <string>

#include "engine/scene/Object.h"
#include "engine/scene/Resources.h"
#include "view/JTimeUpt.h"
#include "view/LabelMono.h"
#include "base/Log.h"
#include "players/PlayerBox.h"
#include "sim/BoxRandomItem.h"
#include "sim/BulletBox.h"
#include "view/ColorConfig.h"
#include "view/JSprite.h"
#include "view/Tile.h"

std::optional<std::map<BOX_TYPE, Color>> BoxMono::colorDict;

namespace {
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
    destroyed = true;
    box = nullptr;  // the world retires the box after this pass; never reach it again
    Object::Destroy(object());
    return;
  }
  Init();
  object()->localPosition = {box->pos.x, box->pos.y, 0.0f};
  int depth = box->stoneData.depth < kTileDepthMax ? box->stoneData.depth : kTileDepthMax;
  if (Tile* t = tile.get()) t->Set(color, box->rwidth * 2.0f, box->rheight * 2.0f, depth);
  if (JSprite* s = sprite.get()) s->SetDir(box->isLeft);
}

void BoxMono::Init() {
  if (isInit) return;
  isInit = true;
  InitColorDict();
  Object* self = object();
  switch (box->boxType) {
    case BOX_TYPE::triggerScore:
      Resources::Instantiate("boxModel/score", self);
      break;
    case BOX_TYPE::bullet: {
      // A bullet built from a level stone has no attack record: it looks like a normal one.
      auto* bullet = dynamic_cast<BulletBox*>(box);
      ATK_TYPE type = bullet && bullet->atkData ? bullet->atkData->atkType : ATK_TYPE::normal;
      Resources::Instantiate(std::string("boxModel/bullet_") + AtkTypeName(type), self);
      break;
    }
    case BOX_TYPE::player: {
      if (Object* figure = Resources::Instantiate("boxModel/doge", self)) {
        if (Object* doge = figure->FindDeep("doge")) sprite = doge->GetComponent<JSprite>();
      }
      if (Object* labelObj = Resources::Instantiate("playerNameLabel", nullptr)) {
        if (auto* l = labelObj->GetComponent<LabelMono>()) {
          if (auto* player = dynamic_cast<PlayerBox*>(box)) l->Set(player, this);
          label = l;
        } else {
          Object::Destroy(labelObj);
        }
      }
      break;
    }
    case BOX_TYPE::randomItem:
      if (Object* item = Resources::Instantiate("boxModel/RandomItemBox", self)) {
        if (auto* timeUpt = item->GetComponentInChildren<JTimeUpt>(true))
          timeUpt->timer = dynamic_cast<BoxRandomItem*>(box);
      }
      break;
    default:
      break;
  }
  color = getColor();
}

Color BoxMono::getColor() const {
  if (colorDict && box) {
    auto it = colorDict->find(box->boxType);
    if (it != colorDict->end()) return it->second;
  }
  return {1, 1, 1, 0};
}

void BoxMono::InitColorDict() {
  if (colorDict) return;
  colorDict.emplace();
  if (auto config = ColorConfig::Load("ColorConfig")) {
    for (const auto& rec : config->datas) (*colorDict)[rec.boxType] = rec.color;
  }
}

const std::map<BOX_TYPE, Color>* BoxMono::ColorDict() { return colorDict ? &*colorDict : nullptr; }
void BoxMono::ResetColorDict() { colorDict.reset(); }

void BoxMono::Detach() {
  box = nullptr;
  if (LabelMono* l = label.get()) l->player = nullptr;
  if (object())
    if (auto* timeUpt = object()->GetComponentInChildren<JTimeUpt>(true)) timeUpt->timer = nullptr;
}

void BoxMono::SetAnima(ANIMA_TYPE animaType) {
  if (JSprite* s = sprite.get()) s->SetAnima(animaType);
}

void BoxMono::ResetAnima() {
  if (JSprite* s = sprite.get()) s->Reset();
}

void BoxMono::SetSpriteVisible(bool visible) {
  if (JSprite* s = sprite.get()) s->object()->SetActive(visible);
}

void BoxMono::SetViewActive(bool active) {
  object()->SetActive(active);
  if (LabelMono* l = label.get()) l->object()->SetActive(active);
}

void BoxMono::OnDestroy() {
  // The label is not a child (it lives on the canvas); it goes with its player's view.
  if (LabelMono* l = label.get()) {
    l->player = nullptr;
    Object::Destroy(l->object());
  }
}
