#pragma once
// Put into a scene by its author: at the first frame after it is made, sends its loadEvent
// on the bus with its own object, once.
//
// Template fields: loadEvent (GAME_SCENE_LOAD_OK or MAIN_SCENE_LOAD_OK).
#include "bus/BusEvents.h"
#include "engine/scene/Component.h"

class LoadTrigger : public Component {
 public:
  LOAD_EVENT loadEvent = LOAD_EVENT::GAME_SCENE_LOAD_OK;

  void Load(const TemplateFields& fields) override;
  void Start() override;
  std::unique_ptr<Component> Clone() const override { return std::make_unique<LoadTrigger>(*this); }
};
