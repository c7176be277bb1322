#pragma once
// The body of one player slot. Once per frame it takes the slot's action byte, runs its two
// state machines on it and keeps its horizontal speed within bounds; the states, triggers,
// bullets and the match rule act on it through the operations below.
#include <map>
#include <memory>

#include "players/BitMask.h"
#include "players/PlayerBoxData.h"
#include "players/PlayerStateMgr.h"
#include "players/PlayerSubStateMgr.h"
#include "sim/Box.h"

class PlayerBox : public Box {
 public:
  PlayerBox(int id, Vector2 pos, float rwidth, float rheight, bool isStatic, World& w, const STONE_DATA& data);
  ~PlayerBox() override;

  // Applies one frame's action byte. Called for every player in slot order before the step.
  void Action(uint8_t b);

  void Upt() override;
  void LaterUpt() override;
  void OnMoveOver() override;

  // Back to the birth point; speed, states, hit points and rank stay.
  void Die();
  void GetScore();
  void Move(bool isToLeft);
  void SetAnima(ANIMA_TYPE animaType);
  void CrossToStop();
  void BeCatch(PlayerBox* c);
  void Throw(PlayerBox* thrower);

  PlayerStateType MainState() const { return stateMgr->currStateType; }
  PlayerSubStateType SubState() const { return subStateMgr->currStateType; }

  int32_t rank = 0;
  std::unique_ptr<PlayerBoxData> data;
  // Per-step marks of the trigger kinds that already acted on this player in this step.
  std::map<BOX_TYPE, bool> flagMap;
  bool isStand = false;
  std::unique_ptr<PlayerStateMgr> stateMgr;
  std::unique_ptr<PlayerSubStateMgr> subStateMgr;
  int32_t id;
  PlayerBox* catcher = nullptr;
  Vector2 catchOffset{0.0f, 1.0f};
  BitMask mask;
  float addSpeed = 0.3f;
  float speedmax = 5.0f;
  float speedMaxOffset = 0.0f;
};
