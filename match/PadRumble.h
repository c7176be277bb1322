#pragma once
// Rumbles the pads when something happens to the local player: caught, thrown, dead, or
// struck by the red light. It sits beside the match host on the main thread and reads the
// local player between rendered frames, when the world is the main thread's; the red light
// comes as the host's queued RED_LIGHT. What happened during a catch-up run (frames stepped
// on the worker, their events drained in one go afterwards) makes no rumble: it would all
// arrive in one burst, long after the fact.
//
// "input.pad.rumble" (0 ... 100, 0 off; 50 when not set) scales every rumble. Pads without
// motors are skipped.
#include <cstdint>

#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "players/PlayerStateType.h"

class GameMono;
class PlayerBox;

class PadRumble : public Component {
 public:
  static constexpr int kDefaultStrength = 50;

  // The strength setting, 0 ... 100.
  static int Strength();
  // Rumbles every pad that can, at `share` (0 ... 1) of the strength setting.
  static int RumbleAll(float share, uint32_t ms);

  // The host beside it; it may go first (destroyed on its own), and then nothing rumbles.
  Handle<GameMono> host;

  void Start() override;
  void FixedUpdate() override;
  void Update() override;
  void OnDestroy() override;

  void OnRedLight();

 private:
  // The host while it has a world the main thread may read now, else null.
  GameMono* Host() const;
  const PlayerBox* LocalPlayer() const;
  // The world stepped more frames than the main thread polled: a catch-up run was here.
  bool AfterCatchUp() const;
  void Settle();

  int lastStep = 0;
  int polledSince = 0;
  bool seen = false;
  PlayerStateType lastState = PlayerStateType::idle;
  bool listening = false;
};
