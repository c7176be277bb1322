/*
 * Compares the local player's state between rendered frames and rumbles on a change to caught,
 * thrown or dead; the red light arrives as a message instead. FixedUpdate counts the polls, and
 * Update compares that count with the world's steps to detect a catch-up run, then calls Settle to
 * start a new count.
 */
#include "match/PadRumble.h"

#include <algorithm>
#include <cstdlib>

#include "bus/JMsg.h"
#include "engine/input/Input.h"
#include "engine/input/PadDriver.h"
#include "engine/platform/Settings.h"
#include "match/GameMono.h"
#include "players/PlayerBox.h"
#include "sim/World.h"

namespace {
// The share scales the strength setting: at strength 50, a share of 1.0 gives half the full level.
struct Kick {
  float share;
  uint32_t ms;
};
constexpr Kick kCaught{0.5f, 200};
constexpr Kick kThrown{0.7f, 250};
constexpr Kick kDied{1.0f, 400};
constexpr Kick kRedLight{1.0f, 500};
}  // namespace

int PadRumble::Strength() {
  std::string text = Settings::instance().GetString("input.pad.rumble");
  if (text.empty()) return kDefaultStrength;
  char* end = nullptr;
  long v = std::strtol(text.c_str(), &end, 10);
  if (!end || *end != '\0') return kDefaultStrength;
  // "250" becomes 100 and "-5" becomes 0; text that is not a whole number has already returned the
  // default.
  return static_cast<int>(std::clamp(v, 0L, 100L));
}

int PadRumble::RumbleAll(float share, uint32_t ms) {
  PadDriver* driver = Input::padDriver();
  int strength = Strength();
  if (!driver || strength == 0) return 0;
  // A share of 0.5 at strength 50 gives 0.25, a level of 16383. The clamp keeps the product within
  // 16 bits.
  auto level = static_cast<uint16_t>(std::clamp(share * static_cast<float>(strength) / 100.0f, 0.0f, 1.0f) * 65535.0f);
  int count = 0;
  for (const PadState& p : Input::pads())
    if (p.info.hasRumble && driver->Rumble(p.info.id, level, level, ms)) ++count;
  return count;
}

void PadRumble::Start() {
  JMsg::instance().ListenMsg(GameEvent::RED_LIGHT, this, &PadRumble::OnRedLight);
  listening = true;
}

void PadRumble::OnDestroy() {
  if (!listening) return;
  listening = false;
  JMsg::instance().RemoveMsg(GameEvent::RED_LIGHT, this, &PadRumble::OnRedLight);
}

GameMono* PadRumble::Host() const {
  GameMono* h = host.get();
  return h && h->w && !h->IsSync() ? h : nullptr;
}

const PlayerBox* PadRumble::LocalPlayer() const {
  GameMono* h = Host();
  if (!h) return nullptr;
  int id = h->currPlayerId();
  for (const auto& p : h->w->playerList) {
    auto* player = static_cast<const PlayerBox*>(p.get());
    if (player->id == id) return player;
  }
  return nullptr;
}

bool PadRumble::AfterCatchUp() const {
  GameMono* h = Host();
  // With lastStep 100 and two polls, step 102 is normal play and step 160 is a run. Polls that
  // brought no frame only raise the allowance.
  return h && h->w->updateIdx - lastStep > polledSince;
}

void PadRumble::FixedUpdate() {
  // The host polls the relay once per fixed step outside a run: at most one frame each.
  if (Host()) ++polledSince;
}

void PadRumble::Settle() {
  if (GameMono* h = Host()) lastStep = h->w->updateIdx;
  polledSince = 0;
}

void PadRumble::OnRedLight() {
  const PlayerBox* player = LocalPlayer();
  // The catch-up test measures from the last Settle, so it must run before Update settles again.
  if (!player || Host()->isIgnoreRedLight() || AfterCatchUp()) return;
  PlayerStateType s = player->MainState();
  if (s != PlayerStateType::show && s != PlayerStateType::hide) RumbleAll(kRedLight.share, kRedLight.ms);
}

void PadRumble::Update() {
  // Returning before Settle keeps the step count from before the run, which lets the first Update
  // afterwards notice it.
  if (GameMono* h = host.get(); h && h->IsSync()) return;  // the world is the worker's
  const PlayerBox* player = LocalPlayer();
  if (!player) {
    seen = false;
    Settle();
    return;
  }
  PlayerStateType s = player->MainState();
  // A player seen for the first time has no earlier state to compare with.
  bool quiet = AfterCatchUp() || !seen;
  if (!quiet && s != lastState) {
    if (s == PlayerStateType::beCatch) RumbleAll(kCaught.share, kCaught.ms);
    else if (s == PlayerStateType::throwing) RumbleAll(kThrown.share, kThrown.ms);
    else if (s == PlayerStateType::die) RumbleAll(kDied.share, kDied.ms);
  }
  // Recorded even when quiet, so a change made during a run does not rumble a frame later.
  lastState = s;
  seen = true;
  Settle();
}
