#pragma once
// The one owner of the local player's input. Once per rendered frame the match host calls
// Compute, which ORs every source into the action byte: the bound keys (by position), the
// bound pad buttons and stick directions of every pad plugged in, and the on-screen
// buttons that have a finger on them. The byte goes into the shared mask
// (CUIController::b), written here and nowhere else.
//
// While a text field has the focus, keys are text, not moves: they are masked here, for
// every consumer at once. Pads are not: they type nothing.
//
// A stick direction counts once it is pushed past the dead zone ("input.pad.deadzone",
// 8000 of 32767) and lets go only below the dead zone less 1000, so a stick resting near
// the edge does not flicker. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "match/InputBindings.h"
#include "players/BitMask.h"

class Settings;

class LocalInput {
 public:
  static constexpr int kDefaultDeadzone = 8000;
  static constexpr int kHysteresis = 1000;

  static LocalInput& instance();

  // Bindings and dead zone from the settings (the host calls it when a match starts).
  void Load(const Settings& settings);

  // The byte of this frame; also stored in CUIController::b.
  BitMask Compute();

  // Whether one source is pressed now (keys masked while a text field has the focus).
  bool IsHeld(const InputSource& source) const;
  // Every key and pad source pressed now, keys first (the binding view's capture).
  std::vector<InputSource> HeldSources() const;

  // For scripts: why "ACTION SOURCES" (an action name, a comma list) cannot be checked, or,
  // when `compare`, how the bindings in the settings differ from it; empty when all is well.
  static std::string CheckBinding(const std::string& action, const std::string& sources, bool compare);

  // The stick latches, brought up to date with the pads of this frame (Compute does it).
  void UpdateLatches();

  InputBindings bindings;
  int deadzone = kDefaultDeadzone;

 private:
  struct Latch {
    int padId = -1;
    uint32_t on = 0;  // bit axis * 2 + (negative ? 1 : 0)
  };
  bool AxisOn(int axis, int sign) const;
  std::vector<Latch> latches;
};
