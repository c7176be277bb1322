/*
 * Action feeds the frame's byte to both state machines and then limits the speed they leave; the
 * step hooks afterwards run the cool-downs, clear the speed offset and return a fallen player to
 * the birth point. View changes are not made directly but queued through AddOp.
 */
#include "players/PlayerBox.h"

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "players/IGameRule.h"
#include "sim/World.h"

namespace {

float Clamp(float v, float lo, float hi) {
  if (v < lo) return lo;
  if (v > hi) return hi;
  return v;
}

}  // namespace

PlayerBox::PlayerBox(int id_, Vector2 pos_, float rwidth_, float rheight_, bool isStatic_, World& w,
                     const STONE_DATA& data_)
    : Box(pos_, rwidth_, rheight_, isStatic_, w, data_), id(id_) {
  stateMgr = std::make_unique<PlayerStateMgr>(this);
  subStateMgr = std::make_unique<PlayerSubStateMgr>(this);
  canPush = true;
  boxType = BOX_TYPE::player;
  data = std::make_unique<PlayerBoxData>(this);
}

PlayerBox::~PlayerBox() = default;

void PlayerBox::Action(uint8_t b) {
  mask.b = b;
  // Refreshed before the states run, because the jump state lands on this flag.
  isStand = CheckStand();
  // The main state runs first, so a sub-state it reads, as idle does for its animation, has not
  // yet seen this byte.
  stateMgr->Update(mask);
  subStateMgr->Update(mask);
  // A flying player is neither limited nor hidden until its flight ends.
  if (stateMgr->currStateType == PlayerStateType::throwing) return;
  // The offset shifts the window instead of widening it: with speedmax 5 and an offset of 2 the
  // range is -3 to 7.
  speed.x = Clamp(speed.x, speedMaxOffset - speedmax, speedmax + speedMaxOffset);
  if (mask.Check(BitMask::Action::H)) stateMgr->ChangeState(PlayerStateType::hide);
}

void PlayerBox::Upt() {
  Box::Upt();
  data->AtkCdUpt();
}

void PlayerBox::LaterUpt() {
  Box::LaterUpt();
  // The offset has to be set anew after this to count in the next clamp.
  speedMaxOffset = 0.0f;
}

void PlayerBox::OnMoveOver() {
  Box::OnMoveOver();
  if (pos.y < -5.0f) Die();
}

void PlayerBox::Die() {
  pos = world.birthPos;
  AddOp([](IBoxView& view) { view.ResetAnima(); });
}

void PlayerBox::GetScore() {
  if (rank > 0) return;
  // Idle must come before the event: the match rule may answer with the win state, which idle
  // would otherwise overwrite.
  stateMgr->ChangeState(PlayerStateType::idle);
  world.rule->SendEvent(this, BATTLE_EVENT::GetScore, rank);
  AddOp([](IBoxView&) { JMsg::instance().SendMsg(GameEvent::SCORE); });
}

void PlayerBox::Move(bool isToLeft) {
  speed.x = isToLeft ? speed.x - addSpeed : speed.x + addSpeed;
  isLeft = isToLeft;
  if (stateMgr->currStateType == PlayerStateType::jump) {
    SetAnima(ANIMA_TYPE::jump);
  } else if (subStateMgr->currStateType == PlayerSubStateType::catchOther ||
             subStateMgr->currStateType == PlayerSubStateType::atk) {
    SetAnima(ANIMA_TYPE::catchMove);
  } else {
    SetAnima(ANIMA_TYPE::move);
  }
}

void PlayerBox::SetAnima(ANIMA_TYPE animaType) {
  AddOp([animaType](IBoxView& view) { view.SetAnima(animaType); });
}

void PlayerBox::CrossToStop() {
  // Takes off twice the acceleration per step and never crosses zero.
  if (speed.x > 0.0f) {
    // With addSpeed 0.3, a speed of 0.5 drops to 0.2 and then to -0.1, which the clamp raises to
    // 0.
    float s = speed.x - addSpeed;
    if (s > 0.0f) s = s - addSpeed;
    speed.x = Clamp(s, 0.0f, speedmax + speedMaxOffset);
  } else if (speed.x < 0.0f) {
    float s = speed.x + addSpeed;
    if (s < 0.0f) s = s + addSpeed;
    speed.x = Clamp(s, speedMaxOffset - speedmax, 0.0f);
  }
}

void PlayerBox::BeCatch(PlayerBox* c) {
  // The first catcher keeps the player; others are ignored until catcher is null again.
  if (catcher != nullptr) return;
  catcher = c;
  stateMgr->ChangeState(PlayerStateType::beCatch);
}

void PlayerBox::Throw(PlayerBox* thrower) {
  stateMgr->ChangeState(PlayerStateType::throwing);
  // The push goes on top of the speed that the flight's entry left.
  speed = speed + (thrower->isLeft ? Vector2{-5.0f, 0.0f} : Vector2{5.0f, 0.0f});
}
