#pragma once
// The test scene's director, on its camera: at its first frame it adds the match host in
// debug mode (loopback relay, built-in room, no end by time), so a match starts at once,
// and it fills the corner panel: one button per bundled level (btnStage<N>), the two
// toggles btnPlayer2 and btnRedLight, and btnBack to the login scene. The level and the
// toggles are settings for the rest of the run; a given DEBUG_* setting wins over the
// scene's own fields. A choice reloads the scene.
//
// Template fields: isPlayer2, isIgnoreRedLight, debugStageId.
#include <string>
#include <vector>

#include "engine/scene/Component.h"

class Button;
class Object;

class StageTestMono : public Component {
 public:
  bool isPlayer2 = false;
  bool isIgnoreRedLight = false;
  int debugStageId = 0;

  void Load(const TemplateFields& fields) override;
  void Start() override;

  // The level numbers of the bundled level files (assets/stage/stage_<N>.json), ascending.
  static std::vector<int> LevelNumbers();

  // The values in force: the settings when given, else the fields.
  int StageId() const;
  bool Player2() const;
  bool IgnoreRedLight() const;

 private:
  void BuildPanel();
  void Bind(const char* name, std::string label, void (*onClick)(const StageTestMono&));
};
