#pragma once
// The view of one box. Once per rendered frame the match host has it run the operations its
// box queued (OpUpdate) and then copy the box's state (RenderUpdate): position, size, colour,
// facing, death. It reads the box and never changes it, on the main thread only, never while
// a catch-up run steps the world.
#include <map>
#include <memory>
#include <optional>
#include <vector>

#include "engine/render/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "sim/IBoxView.h"
#include "sim/StoneData.h"
#include "view/MotionSmoother.h"

class Box;
class JSprite;
class LabelMono;
class Sprite;
class SpriteRenderer;
class Tile;

class BoxMono : public Component, public IBoxView {
 public:
  // The view object of every box.
  static constexpr const char* kRenderObj = "boxModel/renderObj";
  // Figures, labels and countdowns draw from 950 up; a level's depth is kept below them.
  static constexpr int kTileDepthMax = 899;

  Box* box = nullptr;
  Handle<JSprite> sprite;
  Color color{1, 1, 1, 0};
  Handle<Tile> tile;
  bool isInit = false;
  // The player's name label: a free-standing object that goes when this view goes.
  Handle<LabelMono> label;
  // Where the view draws its box between world steps, and the frame clock of the view pass
  // (read once per pass, by the render bridge).
  MotionSmoother smoother;
  static float passTime;
  // Players: the figure's renderer (tinted in the slot's colour) and the white outline
  // drawn behind it while this is the local player.
  Handle<SpriteRenderer> figure;
  Handle<SpriteRenderer> outline;
  Color bodyColor = Color::white();

  // Creates the view of `box` from the renderObj template and refreshes it once (which
  // initialises it). Null, with the loader's error line, when the template is missing, and
  // null when the box was dead already and its view went at once (outside a frame).
  static BoxMono* New(Box* box);

  void OpUpdate();
  void RenderUpdate();
  void Init();
  Color getColor() const;
  // Forgets the box, so that nothing reaches it once the world is gone.
  void Detach();
  bool isDestroyedView() const { return destroyed; }

  // IBoxView. Each tolerates a missing figure.
  void SetAnima(ANIMA_TYPE animaType) override;
  void ResetAnima() override;
  void SetSpriteVisible(bool visible) override;
  void SetViewActive(bool active) override;

  void OnDestroy() override;

  // The body colour of a player slot: the palette of the colour table (colours told apart
  // with the common colour-vision deficiencies), then, past its end, the same colours
  // darker, then lighter, so that 3 x the palette's length of slots all differ.
  static Color PlayerColor(int slot);
  // Whether the player shown is the one this client plays.
  bool IsLocalPlayer() const;

  static void InitColorDict();
  // The table as loaded (null before the first view initialises); tests reload it.
  static const std::map<BOX_TYPE, Color>* ColorDict();
  static void ResetColorDict();

 private:
  void PlayerRenderUpdate();

  bool destroyed = false;
  int lastRank = 0;
  int lastHp = 0;
  ANIMA_TYPE lastAnima = ANIMA_TYPE::move;
  static std::vector<Color> playerColors;
  static std::optional<std::map<BOX_TYPE, Color>> colorDict;
};
