/*
 * Works out which actions the local player is pressing. Load takes the bindings and the dead zone
 * from the settings. Compute then refreshes the stick latches, tests the bound sources of each
 * action, adds the touched on-screen buttons and publishes the mask. Stick directions are read
 * from the latches and not from the raw axes, so IsHeld and HeldSources are only as fresh as the
 * last UpdateLatches.
 */
#include "match/LocalInput.h"

#include <algorithm>

#include "engine/input/Input.h"
#include "engine/input/InputNames.h"
#include "engine/platform/Settings.h"
#include "engine/ui/UIEvents.h"
#include "match/CUIController.h"

namespace {
constexpr int kScancodes = 512;  // SDL_NUM_SCANCODES

// Two bits per axis: axis 1 pushed negative is bit 3. Sixteen axes fill the 32 bits.
unsigned LatchBit(int axis, int sign) { return 1u << (axis * 2 + (sign < 0 ? 1 : 0)); }
}  // namespace

LocalInput& LocalInput::instance() {
  static LocalInput input;
  return input;
}

void LocalInput::Load(const Settings& settings) {
  bindings.Load(settings);
  // Reset first, so a missing, malformed or out-of-range setting gives the default and not the
  // value of an earlier Load.
  deadzone = kDefaultDeadzone;
  std::string text = settings.GetString("input.pad.deadzone");
  if (!text.empty()) {
    char* end = nullptr;
    long v = std::strtol(text.c_str(), &end, 10);
    // Past 31767 the release point would be out of the stick's reach.
    if (end && *end == '\0' && v >= kHysteresis && v <= 32767 - kHysteresis) deadzone = static_cast<int>(v);
  }
}

void LocalInput::UpdateLatches() {
  const auto& pads = Input::pads();
  // Without this an unplugged pad would leave its last direction held.
  std::erase_if(latches, [&](const Latch& l) { return !Input::FindPad(l.padId); });
  for (const PadState& p : pads) {
    auto it = std::find_if(latches.begin(), latches.end(), [&](const Latch& l) { return l.padId == p.info.id; });
    if (it == latches.end()) it = latches.insert(latches.end(), Latch{p.info.id, 0});
    for (int axis = 0; axis < PadState::kAxes; ++axis) {
      int v = p.axes[static_cast<size_t>(axis)];
      for (int sign : {1, -1}) {
        unsigned bit = LatchBit(axis, sign);
        int pushed = sign * v;
        // With a dead zone of 8000 a direction turns on at 8001, stays on down to 7000 and turns
        // off at 6999. The two signs of an axis latch separately.
        bool on = (it->on & bit) != 0 ? pushed >= deadzone - kHysteresis : pushed > deadzone;
        it->on = on ? (it->on | bit) : (it->on & ~bit);
      }
    }
  }
}

// Sources name no pad, so a direction latched on one pad is enough.
bool LocalInput::AxisOn(int axis, int sign) const {
  unsigned bit = LatchBit(axis, sign);
  for (const Latch& l : latches)
    if (l.on & bit) return true;
  return false;
}

bool LocalInput::IsHeld(const InputSource& s) const {
  switch (s.kind) {
    case InputSource::Kind::Key: return !UIEvents::focused() && Input::GetScancode(s.code);
    case InputSource::Kind::PadButton:
      for (const PadState& p : Input::pads())
        if (p.Button(s.code)) return true;
      return false;
    case InputSource::Kind::PadAxis: return AxisOn(s.code, s.sign);
  }
  return false;
}

BitMask LocalInput::Compute() {
  // Must come before the loop, since IsHeld reads the latches for axes.
  UpdateLatches();
  BitMask m;
  for (int a = 0; a < InputBindings::kActions; ++a) {
    for (const InputSource& s : bindings.sources(a)) {
      if (IsHeld(s)) {
        m.Set(InputBindings::Bit(a));
        // One held source sets the bit; the others could add nothing.
        break;
      }
    }
  }
  for (const CUIController* c : CUIController::All())
    if (c->CheckTouch()) m.Set(c->action);
  // Stored only once complete, after both the bound sources and the on-screen buttons are in.
  CUIController::b = m;
  return m;
}

std::vector<InputSource> LocalInput::HeldSources() const {
  std::vector<InputSource> held;
  if (!UIEvents::focused())
    for (int sc = 1; sc < kScancodes; ++sc)
      if (Input::GetScancode(sc)) held.push_back(InputSource::Key(sc));
  for (int b = 0; b < InputNames::PadButtonCount(); ++b) {
    InputSource s = InputSource::Button(b);
    if (IsHeld(s)) held.push_back(s);
  }
  for (int axis = 0; axis < InputNames::PadAxisCount(); ++axis)
    for (int sign : {1, -1})
      if (AxisOn(axis, sign)) held.push_back(InputSource::Axis(axis, sign));
  return held;
}

bool LocalInput::CheckBinding(const std::string& actionName, const std::string& sources, bool compare,
                              std::string& error) {
  auto fail = [&](std::string why) {
    error = std::move(why);
    return false;
  };
  int action = InputBindings::ActionFromName(actionName);
  if (action < 0) return fail("no action is named " + actionName + " (left, right, jump, catch, show)");
  std::vector<std::string> problems;
  // Parsed and formatted again, so differences in case or blanks do not count in the comparison.
  std::string want = InputBindings::FormatList(InputBindings::ParseList(sources, &problems));
  if (!problems.empty()) return fail(problems.front());
  if (!compare) return true;
  // What the settings hold is what the next match plays with.
  LocalInput& input = instance();
  input.Load(Settings::instance());
  std::string have = InputBindings::FormatList(input.bindings.sources(action));
  if (want == have) return true;
  return fail("expected \"" + want + "\", found \"" + have + "\"");
}
