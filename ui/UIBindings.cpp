/*
 * Shows the bindings and runs two exclusive modes over them, both advanced by Update. Capture
 * (captureAction >= 0) waits for one fresh source and binds it to a slot. Mapping (mapPad >= 0)
 * walks kTargets, collecting one answer per target until FinishMapping hands the finished line to
 * the pad driver. Both modes first record what is already held and ignore it until it is released,
 * and both share waitLeft as their countdown. When neither runs, Update redraws the slots and the
 * pad list.
 */
#include "ui/UIBindings.h"

#include <algorithm>
#include <cstdlib>

#include "base/Log.h"
#include "engine/input/Input.h"
#include "engine/input/InputNames.h"
#include "engine/input/KeyCode.h"
#include "engine/input/PadDriver.h"
#include "engine/platform/Settings.h"
#include "engine/scene/Resources.h"
#include "engine/scene/Time.h"
#include "engine/ui/Button.h"
#include "engine/ui/RectTransform.h"
#include "engine/ui/Text.h"
#include "match/LocalInput.h"
#include "match/PadRumble.h"
#include "ui/CmdUI.h"  // the string table, as views reach it
#include "ui/UIMgr.h"
#include "ui/UITouchEditor.h"
#include "ui/ViewParts.h"

namespace {
// Indexed by action number, as is kSlotPrefix, so both must keep the same order as the actions in
// InputBindings.
const char* const kActionKeys[InputBindings::kActions] = {"BindActionLeft", "BindActionRight", "BindActionJump",
                                                          "BindActionCatch", "BindActionShow"};
const char* const kSlotPrefix[InputBindings::kActions] = {"bindLeft", "bindRight", "bindJump", "bindCatch", "bindShow"};

// What a pad mapping asks for, in this order.
struct Target {
  const char* name;
  // True when the target takes a whole axis, which changes both the prompt and how an axis answer
  // is written.
  bool axis;
};
constexpr Target kTargets[] = {{"a", false},
                               {"b", false},
                               {"x", false},
                               {"y", false},
                               {"back", false},
                               {"start", false},
                               {"leftshoulder", false},
                               {"rightshoulder", false},
                               {"dpup", false},
                               {"dpdown", false},
                               {"dpleft", false},
                               {"dpright", false},
                               {"leftx", true},
                               {"lefty", true}};
// The gap between the two limits stops a noisy axis from answering repeatedly: one held at 20000
// must fall below 8000 before it counts again.
constexpr int kPressed = 16000;  // a raw axis this far out is an answer
constexpr int kRest = 8000;      // and back below this it may answer again

void SetLabel(Button* b, const std::string& text) {
  if (!b) return;
  if (auto* t = b->object()->GetComponentInChildren<Text>()) t->text = text;
}

// Indexes the tables directly, so button must be 0 to 3; PadButtonGlyph checks that before
// calling.
std::string FaceGlyph(int button, PadStyle style) {
  // Button "a" is the south face button on every family; its cap says something else.
  static const char* xbox[] = {"A", "B", "X", "Y"};
  static const char* playstation[] = {"✕", "○", "□", "△"};
  static const char* nintendo[] = {"B", "A", "Y", "X"};
  switch (style) {
    case PadStyle::PlayStation: return playstation[button];
    case PadStyle::Nintendo: return nintendo[button];
    default: return xbox[button];
  }
}

std::string PadButtonGlyph(int button, PadStyle style) {
  std::string name = InputNames::PadButtonName(button);
  if (button >= 0 && button <= 3) return FaceGlyph(button, style);
  if (name == "dpleft") return "✚←";
  if (name == "dpright") return "✚→";
  if (name == "dpup") return "✚↑";
  if (name == "dpdown") return "✚↓";
  bool ps = style == PadStyle::PlayStation, nin = style == PadStyle::Nintendo;
  if (name == "leftshoulder") return ps ? "L1" : nin ? "L" : "LB";
  if (name == "rightshoulder") return ps ? "R1" : nin ? "R" : "RB";
  if (name == "leftstick") return ps ? "L3" : "LS";
  if (name == "rightstick") return ps ? "R3" : "RS";
  if (name == "start") return ps ? "Options" : nin ? "+" : "Menu";
  if (name == "back") return ps ? "Share" : nin ? "−" : "View";
  // A button without a glyph of its own is shown by its plain input name.
  return name;
}
}  // namespace

// Action 2 with slot 1 gives "bindJump1". The action indexes the prefix table unchecked. The
// result is both the object's name and the key in slots.
std::string UIBindings::SlotName(int action, int slot) { return kSlotPrefix[action] + std::to_string(slot); }

std::string UIBindings::Glyph(const InputSource& s) {
  PadStyle style = Input::lastPadStyle();
  switch (s.kind) {
    case InputSource::Kind::Key: {
      std::string name = InputNames::ScancodeName(s.code);
      if (name == "Left") return "←";
      if (name == "Right") return "→";
      if (name == "Up") return "↑";
      if (name == "Down") return "↓";
      return name;
    }
    case InputSource::Kind::PadButton: return PadButtonGlyph(s.code, style);
    case InputSource::Kind::PadAxis: {
      std::string axis = InputNames::PadAxisName(s.code);
      bool ps = style == PadStyle::PlayStation, nin = style == PadStyle::Nintendo;
      if (axis == "lefttrigger") return ps ? "L2" : nin ? "ZL" : "LT";
      if (axis == "righttrigger") return ps ? "R2" : nin ? "ZR" : "RT";
      // Past the triggers, the name's prefix picks the stick and its last letter the direction:
      // "leftx" with a negative sign becomes the left stick's text and "←". A negative y is shown
      // as up.
      std::string stick = StringTable::Get(axis.rfind("left", 0) == 0 ? "BindStickL" : "BindStickR");
      bool x = axis.back() == 'x';
      return stick + (x ? (s.sign < 0 ? "←" : "→") : (s.sign < 0 ? "↑" : "↓"));
    }
  }
  return {};
}

void UIBindings::OnAwake() {
  // The stored bindings are loaded first because the Refresh at the end draws the slots from them.
  LocalInput::instance().Load(Settings::instance());
  if (auto* t = ViewParts::Find<Text>(object(), "tile")) t->text = StringTable::Get("BindTitle");
  message = ViewParts::Find<Text>(object(), "message");
  padList = ViewParts::Find<Text>(object(), "padList");
  // A button that is absent from the view is skipped, so the others still get their label and
  // action.
  auto bind = [this](const char* name, const char* label, auto action) {
    if (Button* b = ViewParts::Find<Button>(object(), name)) {
      SetLabel(b, StringTable::Get(label));
      b->onClick.AddListener(action);
    }
  };
  bind("btnReset", "BtnReset", [this] { Reset(); });
  bind("btnRumbleTest", "BtnRumbleTest", [this] { RumbleTest(); });
  bind("btnMapPad", "BtnMapPad", [this] { StartMapping(); });
  bind("btnTouchEdit", "BtnTouchEdit", [this] { OpenTouchEditor(); });
  bind("btnClose", "BtnClose", [this] { Destroy(); });

  Object* rows = object()->FindDeep("rows");
  for (int a = 0; a < InputBindings::kActions && rows; ++a) {
    // Rows step down by 120 from the middle: action 0 sits at 240 and action 4 at -240.
    float y = 240.0f - 120.0f * static_cast<float>(a);
    Object* label = Object::Create(std::string("label") + kSlotPrefix[a] + "", rows);
    label->localPosition = {-610.0f, y, 0.0f};
    label->AddComponent<RectTransform>()->sizeDelta = {260.0f, 100.0f};
    auto* t = label->AddComponent<Text>();
    t->text = StringTable::Get(kActionKeys[a]);
    t->fontSize = 40;
    t->color = Color::white();
    t->alignment = TextAnchor::MiddleLeft;
    for (int n = 0; n < InputBindings::kMaxSources; ++n) {
      Object* o = Resources::Instantiate("ui/PanelButton", rows);
      // Slots that could not be made never enter the map, and Refresh passes over them.
      if (!o) break;
      o->SetName(SlotName(a, n));
      o->localPosition = {-300.0f + 280.0f * static_cast<float>(n), y, 0.0f};
      o->GetComponent<RectTransform>()->sizeDelta = {260.0f, 96.0f};
      Button* b = o->GetComponent<Button>();
      // The indices are captured by value, because the loop variables are gone by the time a tap
      // runs this.
      b->onClick.AddListener([this, a, n] { StartCapture(a, n); });
      slots[SlotName(a, n)] = b;
    }
  }
  Refresh();
}

void UIBindings::Show(const std::string& text) {
  if (message) message->text = text;
}

// Rebuilds every label from the current bindings, so callers change state first and call this
// last. With two sources bound, slots 0 and 1 show glyphs and slots 2 and 3 the empty text.
void UIBindings::Refresh() {
  const InputBindings& b = LocalInput::instance().bindings;
  for (int a = 0; a < InputBindings::kActions; ++a) {
    const auto& list = b.sources(a);
    for (int n = 0; n < InputBindings::kMaxSources; ++n) {
      auto it = slots.find(SlotName(a, n));
      if (it == slots.end()) continue;
      std::string text =
          n < static_cast<int>(list.size()) ? Glyph(list[static_cast<size_t>(n)]) : StringTable::Get("BindEmpty");
      // Outside a capture both fields are -1 and match no slot.
      if (a == captureAction && n == captureSlot) text = StringTable::Get("BindWaiting");
      SetLabel(it->second, text);
    }
  }
  if (!padList) return;
  std::string lines;
  for (const PadState& p : Input::pads()) {
    if (!lines.empty()) lines += "\n";
    lines += StringTable::Format("PadRow", p.info.name, p.info.typeName, p.info.guid,
                                 StringTable::Get(p.info.mapped ? "PadMapped" : "PadUnmapped"));
  }
  padList->text = lines.empty() ? StringTable::Get("PadNone") : lines;
}

void UIBindings::StartCapture(int action, int slot) {
  // Capture and mapping would both react to the same press, so a running mapping blocks this. A
  // tap on another slot during a capture simply moves the wait there.
  if (mapPad >= 0) return;
  LocalInput& input = LocalInput::instance();
  input.UpdateLatches();
  captureAction = action;
  captureSlot = slot;
  waitLeft = kWaitSeconds;
  // What is held now (the finger's key, a resting stick) answers nothing until let go.
  ignored = input.HeldSources();
  Show(StringTable::Get("BindWaiting"));
  Refresh();
}

void UIBindings::CancelCapture() {
  // Cleared before Refresh, which would otherwise draw the slot as still waiting.
  captureAction = captureSlot = -1;
  ignored.clear();
  Show(StringTable::Get("BindCancelled"));
  Refresh();
}

// Capture and mapping replace the per-frame redraw while they run.
void UIBindings::Update() {
  if (capturing()) UpdateCapture();
  else if (mapPad >= 0) UpdateMapping();
  else Refresh();  // pads come and go while the view is open
}

void UIBindings::UpdateCapture() {
  waitLeft -= Time::deltaTime();
  // Escape is tested before the held sources, so a fresh press of it cancels instead of being
  // bound.
  if (Input::GetKeyDown(KeyCode::Escape) || waitLeft <= 0.0f) {
    CancelCapture();
    return;
  }
  LocalInput& input = LocalInput::instance();
  input.UpdateLatches();
  std::vector<InputSource> held = input.HeldSources();
  // Forgets ignored sources that are no longer held. If Enter was down when the wait began,
  // releasing it removes it here, and its next press is accepted.
  std::erase_if(ignored, [&](const InputSource& s) { return std::find(held.begin(), held.end(), s) == held.end(); });
  for (const InputSource& s : held) {
    if (std::find(ignored.begin(), ignored.end(), s) != ignored.end()) continue;
    // The target is copied out because the fields are reset before the binding is made, which ends
    // the capture on every path below.
    int action = captureAction, slot = captureSlot;
    captureAction = captureSlot = -1;
    ignored.clear();
    // The result holds the action that lost this source, if there was one, and selects the "moved"
    // message.
    std::optional<int> from = input.bindings.Bind(action, slot, s);
    bool saved = input.bindings.Save(Settings::instance());
    // A failed save takes priority over the other messages; the binding made above still applies
    // in memory.
    if (!saved) Show(StringTable::Get("BindSaveErr"));
    else if (from)
      Show(StringTable::Format("BindMoved", Glyph(s), StringTable::Get(kActionKeys[*from]),
                               StringTable::Get(kActionKeys[action])));
    else Show(StringTable::Format("BindDone", StringTable::Get(kActionKeys[action]), Glyph(s)));
    Log::Info("bindings: {0} = {1}", InputBindings::ActionName(action),
              InputBindings::FormatList(input.bindings.sources(action)));
    Refresh();
    // Only the first fresh source counts, even if several went down in the same frame.
    return;
  }
}

void UIBindings::Reset() {
  // Ends any waiting slot, so that the next press is not bound on top of the defaults. Its cancel
  // message is replaced below.
  CancelCapture();
  LocalInput& input = LocalInput::instance();
  input.bindings.ResetToDefaults();
  Show(StringTable::Get(input.bindings.Save(Settings::instance()) ? "BindReset" : "BindSaveErr"));
  Refresh();
}

void UIBindings::RumbleTest() {
  int n = PadRumble::RumbleAll(1.0f, 400);
  Show(n > 0 ? StringTable::Format("RumbleDone", n) : StringTable::Get("RumbleNone"));
}

void UIBindings::OpenTouchEditor() { UIMgr::instance().OpenUI<UITouchEditor>(); }

void UIBindings::StartMapping() {
  if (capturing()) return;
  // Pressing the button during a mapping starts over: the pad is chosen again and the answers so
  // far are dropped.
  mapPad = -1;
  for (const PadState& p : Input::pads())
    if (!p.info.mapped) {
      mapPad = p.info.id;
      break;
    }
  if (mapPad < 0) {
    Show(StringTable::Get("MapNoPad"));
    return;
  }
  // Both are reset before AskNextTarget, which reads mapIndex to decide what to ask.
  mapIndex = 0;
  mapParts.clear();
  AskNextTarget();
}

// Opens the wait for the target at mapIndex, or finishes once the table is used up. The caller
// advances mapIndex beforehand.
void UIBindings::AskNextTarget() {
  const PadState* p = Input::FindPad(mapPad);
  // A pad that has gone is reported by UpdateMapping on its next run, which also ends the mode.
  if (!p) return;
  if (mapIndex >= std::size(kTargets)) {
    FinishMapping();
    return;
  }
  waitLeft = kWaitSeconds;
  // Takes a snapshot of everything active now. Without it, the button that answered the last
  // target would still be down and answer this one too.
  mapIgnoredButtons = p->rawButtons;
  mapIgnoredAxes.clear();
  for (int i = 0; i < PadState::kRawAxes; ++i)
    if (std::abs(p->rawAxes[static_cast<size_t>(i)]) > kRest) mapIgnoredAxes.push_back(i);
  // One flag covers all hats, so a single deflected hat blocks every hat until they are all
  // centred.
  mapIgnoreHats = false;
  for (uint8_t h : p->rawHats) mapIgnoreHats = mapIgnoreHats || h != 0;
  InputSource asked = kTargets[mapIndex].axis
                          ? InputSource::Axis(InputNames::PadAxisFromName(kTargets[mapIndex].name), 1)
                          : InputSource::Button(InputNames::PadButtonFromName(kTargets[mapIndex].name));
  std::string shown =
      kTargets[mapIndex].axis
          ? StringTable::Get(std::string(kTargets[mapIndex].name) == "leftx" ? "MapStickX" : "MapStickY")
          : Glyph(asked);
  Show(StringTable::Format("MapPress", shown));
}

void UIBindings::UpdateMapping() {
  const PadState* p = Input::FindPad(mapPad);
  if (!p) {
    mapPad = -1;
    Show(StringTable::Format("MapFailed", StringTable::Get("MapPadGone")));
    return;
  }
  waitLeft -= Time::deltaTime();
  if (Input::GetKeyDown(KeyCode::Escape) || waitLeft <= 0.0f) {  // skipped
    // A skipped target adds no part, so the finished line leaves it out. AskNextTarget restarts
    // the countdown.
    ++mapIndex;
    AskNextTarget();
    return;
  }
  const Target& t = kTargets[mapIndex];
  std::string element;
  // With buttons 0 and 2 ignored (binary 101), releasing button 0 leaves 100; pressing it again
  // then makes it fresh and gives "b0".
  mapIgnoredButtons &= p->rawButtons;  // let go: may answer again
  if (uint64_t fresh = p->rawButtons & ~mapIgnoredButtons) {
    // Finds the lowest fresh bit, so when two buttons go down together the lower number wins.
    int bit = 0;
    while (!(fresh >> bit & 1u)) ++bit;
    element = "b" + std::to_string(bit);
  }
  // Stays true if the loop is skipped or stops early, but only when there is an answer, and then
  // AskNextTarget or FinishMapping follows.
  bool hatsResting = true;
  for (size_t h = 0; h < p->rawHats.size() && element.empty(); ++h) {
    hatsResting = hatsResting && p->rawHats[h] == 0;
    // Hat 0 reading 1 becomes "h0.1".
    if (!mapIgnoreHats && p->rawHats[h] != 0) element = "h" + std::to_string(h) + "." + std::to_string(p->rawHats[h]);
  }
  if (hatsResting) mapIgnoreHats = false;
  std::erase_if(mapIgnoredAxes, [&](int i) { return std::abs(p->rawAxes[static_cast<size_t>(i)]) < kRest; });
  for (int i = 0; i < PadState::kRawAxes && element.empty(); ++i) {
    int v = p->rawAxes[static_cast<size_t>(i)];
    if (std::abs(v) <= kPressed || std::find(mapIgnoredAxes.begin(), mapIgnoredAxes.end(), i) != mapIgnoredAxes.end())
      continue;
    // A stick target takes the whole axis, "a2". A button target takes only the half that moved:
    // axis 2 at -20000 gives "-a2", which lets a trigger or stick stand in for a button.
    element = t.axis ? "a" + std::to_string(i) : std::string(v < 0 ? "-a" : "+a") + std::to_string(i);
  }
  // Nothing fresh this frame, so the same target keeps waiting.
  if (element.empty()) return;
  mapParts.push_back(std::string(t.name) + ":" + element);
  ++mapIndex;
  AskNextTarget();
}

void UIBindings::FinishMapping() {
  const PadState* p = Input::FindPad(mapPad);
  int pad = mapPad;
  // Cleared before the checks, so that mapping mode ends whether or not the line is accepted.
  mapPad = -1;
  if (!p || mapParts.empty()) {
    Show(StringTable::Format("MapFailed", StringTable::Get("MapNothing")));
    return;
  }
  std::string name = p->info.name;
  // Commas separate the fields of the mapping line, so one inside the name would split it in two.
  std::erase(name, ',');
  std::string line = p->info.guid + "," + name + ",";
  // Two answers give a line such as "<guid>,<name>,a:b0,b:b1," with the trailing comma kept.
  for (const std::string& part : mapParts) line += part + ",";
  std::string error;
  PadDriver* driver = Input::padDriver();
  if (!driver || !driver->AddMapping(line, error)) {
    Show(StringTable::Format("MapFailed", driver ? error : std::string("-")));
    // The driver supplies its own error text; a dash stands in when there is no driver.
    return;
  }
  Log::Info("bindings: pad {0} mapped", pad);
  Show(StringTable::Get("MapDone"));
  Refresh();
}
