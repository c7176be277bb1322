/*
 * Takes the load event from the template field, with the present value as fallback, and sends it
 * at Start.
 */
#include "session/LoadTrigger.h"

#include "bus/JMsg.h"
#include "engine/scene/TemplateFields.h"

void LoadTrigger::Load(const TemplateFields& fields) {
  loadEvent = static_cast<LOAD_EVENT>(
      fields.Enum("loadEvent", {"GAME_SCENE_LOAD_OK", "MAIN_SCENE_LOAD_OK"}, static_cast<int>(loadEvent)));
}

void LoadTrigger::Start() { JMsg::instance().SendMsg(loadEvent, object()); }
