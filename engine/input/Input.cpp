/*
 * Turns queued device events into one input state per frame. The Queue functions only append to a
 * single queue; BeginFrame clears the last frame's transitions and applies events in arrival
 * order, and the getters read the result. An Apply function returns false when an event would give
 * the same finger, key, button or hat a second change in one frame; that event and everything
 * behind it then wait for the next BeginFrame. All of this shares one State object without a lock,
 * so calls must not overlap across threads.
 */
#include "engine/input/Input.h"

#include <algorithm>
#include <cstdlib>
#include <deque>
#include <set>

#include "engine/input/InputNames.h"

namespace {
// A stick pushed this far counts as the device in use (the bindings have their own dead
// zone; this only decides which kind of device the player holds).
constexpr int kActiveAxis = 8000;

// One flat record serves every kind of event; each kind fills just the fields it needs, so code
// and index change meaning with kind.
struct Event {
  enum Kind {
    kTouch,
    kPointer,
    kKey,
    kText,
    kPadAdded,
    kPadRemoved,
    kPadButton,
    kPadAxis,
    kJoyButton,
    kJoyAxis,
    kJoyHat,
    kFocusLost
  } kind = kTouch;
  int code = 0;   // finger id, key code or pad id
  int index = 0;  // scancode, or the pad's button, axis or hat
  int value = 0;  // axis value or hat bits
  TouchPhase phase = TouchPhase::Began;
  bool down = false;
  Vector2 position;
  std::string text;
  PadInfo pad;
};

// Touches, held keys and pads carry over between frames, while pressed, released and typed
// describe a single frame and are cleared by BeginFrame.
struct State {
  std::vector<Touch> touches;
  Vector2 pointer;
  std::set<int> held, pressed, released;
  std::set<int> heldScancodes;
  std::string typed;
  std::vector<PadState> pads;
  InputKind lastKind = InputKind::None;
  // Is -1 until a pad is used, and again once that pad is removed; lastKind and lastStyle keep
  // their values after the removal.
  int lastPad = -1;
  PadStyle lastStyle = PadStyle::Xbox;
  std::deque<Event> queue;
};

State& S() {
  static State state;
  return state;
}

// Kept apart from State, so Reset leaves the installed driver in place. The pointer is not owned
// here.
PadDriver*& Driver() {
  static PadDriver* driver = nullptr;
  return driver;
}

// The result points into the vector, so adding or erasing a touch invalidates it.
Touch* FindTouch(int fingerId) {
  for (Touch& t : S().touches)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

PadState* FindPadState(int padId) {
  for (PadState& p : S().pads)
    if (p.info.id == padId) return &p;
  return nullptr;
}

void PadUsed(const PadState& p) {
  State& s = S();
  s.lastKind = InputKind::Pad;
  s.lastPad = p.info.id;
  s.lastStyle = p.info.style;
}

// Applies one touch event; false when it has to wait for the next frame because this
// frame already began or ended the same finger (a tap must be seen down, then up).
bool ApplyTouch(const Event& e, std::set<int>& changed) {
  bool isEnd = e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled;
  Touch* t = FindTouch(e.code);
  // A move for an unknown finger counts as its start, so a touch whose Began was not seen still
  // appears.
  if (e.phase == TouchPhase::Began || (!t && !isEnd)) {
    if (changed.count(e.code)) return false;
    if (t) {
      t->phase = TouchPhase::Began;
      t->position = e.position;
    } else {
      S().touches.push_back({e.code, TouchPhase::Began, e.position});
    }
    changed.insert(e.code);
    S().lastKind = InputKind::Touch;
  } else if (isEnd) {
    if (!t) return true;  // an end for a finger never seen down: nothing to report
    // With a whole tap queued at once, Began is applied in the first frame, Ended is refused here
    // and then applied in the second.
    if (changed.count(e.code)) return false;
    t->phase = e.phase;  // a cancelled touch ends without choosing anything
    t->position = e.position;
    changed.insert(e.code);
  } else {  // moved
    t->position = e.position;
    // Only Stationary becomes Moved, so a finger that began this frame still reads Began although
    // its position advances. Several moves in one frame collapse into the last position.
    if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
  }
  S().pointer = e.position;
  return true;
}

bool ApplyKey(const Event& e, std::set<int>& changed) {
  State& s = S();
  // A key pressed and released between two frames is seen down for one frame.
  if (changed.count(e.code)) return false;
  // A repeated down for a key already held matches no branch and is consumed, so auto-repeat does
  // not set pressed again.
  if (e.down && !s.held.count(e.code)) {
    s.held.insert(e.code);
    s.pressed.insert(e.code);
    if (e.index != 0) s.heldScancodes.insert(e.index);
    changed.insert(e.code);
    s.lastKind = InputKind::Key;
  } else if (!e.down && s.held.count(e.code)) {
    s.held.erase(e.code);
    s.released.insert(e.code);
    if (e.index != 0) s.heldScancodes.erase(e.index);
    changed.insert(e.code);
  } else if (!e.down && e.index != 0) {
    s.heldScancodes.erase(e.index);  // its key code changed under it (a layout switch)
  }
  return true;
}

// Buttons of pads, mapped and raw: the same one-frame rule as keys.
bool ApplyPad(const Event& e, std::set<int64_t>& changed) {
  State& s = S();
  PadState* p = FindPadState(e.code);
  if (e.kind == Event::kPadAdded) {
    if (p) {
      *p = PadState{e.pad};  // remapped: the new description, the held state starts over
    } else {
      s.pads.push_back(PadState{e.pad});
    }
    return true;
  }
  if (!p) return true;  // a late event of a pad already gone
  if (e.kind == Event::kPadRemoved) {
    if (s.lastPad == e.code) s.lastPad = -1;
    std::erase_if(s.pads, [&](const PadState& q) { return q.info.id == e.code; });
    return true;
  }
  auto once = [&](int group) {
    // Packs pad id, group and index into one number, so that mapped button 5, raw button 5 and hat
    // 5 of a pad count separately. Pad 3, group 1, index 5 gives 196608 + 256 + 5 = 196869.
    int64_t key = (static_cast<int64_t>(e.code) << 16) | (group << 8) | (e.index & 0xFF);
    if (changed.count(key)) return false;
    changed.insert(key);
    return true;
  };
  switch (e.kind) {
    case Event::kPadButton: {
      // An index out of range is dropped by returning true; false would leave the event at the
      // head of the queue and block it for good.
      if (e.index < 0 || e.index >= PadState::kButtons) return true;
      uint32_t bit = 1u << e.index;
      // A change to the state already held is consumed before once() is asked, so a duplicate
      // neither stalls the queue nor uses up the button's change for this frame.
      if (((p->buttons & bit) != 0) == e.down) return true;
      if (!once(0)) return false;
      p->buttons = e.down ? (p->buttons | bit) : (p->buttons & ~bit);
      if (e.down) PadUsed(*p);
      break;
    }
    case Event::kJoyButton: {
      // The mask has 64 bits, and a shift by 64 or more would be undefined.
      if (e.index < 0 || e.index >= 64) return true;
      uint64_t bit = uint64_t{1} << e.index;
      if (((p->rawButtons & bit) != 0) == e.down) return true;
      if (!once(1)) return false;
      p->rawButtons = e.down ? (p->rawButtons | bit) : (p->rawButtons & ~bit);
      if (e.down) PadUsed(*p);
      break;
    }
    // Axes do not go through once(): several values in one frame collapse into the last, so a
    // moving stick holds nothing up. A value of 8000 does not yet mark the pad as used; 8001 does.
    case Event::kPadAxis:
      if (e.index < 0 || e.index >= PadState::kAxes) return true;
      p->axes[static_cast<size_t>(e.index)] = static_cast<int16_t>(std::clamp(e.value, -32768, 32767));
      if (std::abs(e.value) > kActiveAxis) PadUsed(*p);
      break;
    case Event::kJoyAxis:
      if (e.index < 0 || e.index >= PadState::kRawAxes) return true;
      p->rawAxes[static_cast<size_t>(e.index)] = static_cast<int16_t>(std::clamp(e.value, -32768, 32767));
      if (std::abs(e.value) > kActiveAxis) PadUsed(*p);
      break;
    case Event::kJoyHat:
      if (e.index < 0 || e.index >= PadState::kRawHats) return true;
      // A hat carries all its direction bits in one value, and each value gets a frame of its own,
      // so a quick flick and its return are both seen.
      if (!once(2)) return false;
      p->rawHats[static_cast<size_t>(e.index)] = static_cast<uint8_t>(e.value);
      if (e.value != 0) PadUsed(*p);
      break;
    default: break;
  }
  return true;
}

// Held keys move to released, so GetKeyUp reports them this frame. Pads stay listed with their
// description but lose all button, axis and hat state; touches are left as they are.
void ReleaseAll() {
  State& s = S();
  for (int key : s.held) s.released.insert(key);
  s.held.clear();
  s.heldScancodes.clear();
  for (PadState& p : s.pads) p = PadState{p.info};
}

void Push(Event e) { S().queue.push_back(std::move(e)); }
}  // namespace

// The getters that return references expose the live state, so a caller that needs this frame's
// values later must copy them before the next BeginFrame.
const std::vector<Touch>& Input::touches() { return S().touches; }
int Input::touchCount() { return static_cast<int>(S().touches.size()); }
Vector2 Input::mousePosition() { return S().pointer; }
bool Input::GetKey(int keyCode) { return S().held.count(keyCode) > 0; }
bool Input::GetKeyDown(int keyCode) { return S().pressed.count(keyCode) > 0; }
bool Input::GetKeyUp(int keyCode) { return S().released.count(keyCode) > 0; }
bool Input::GetScancode(int scancode) { return S().heldScancodes.count(scancode) > 0; }
const std::string& Input::inputString() { return S().typed; }
const std::vector<PadState>& Input::pads() { return S().pads; }
// The pointer is null for an unknown id, and otherwise good only until the pad list changes, in
// BeginFrame or Reset.
const PadState* Input::FindPad(int padId) { return FindPadState(padId); }
InputKind Input::lastInputKind() { return S().lastKind; }
int Input::lastPadId() { return S().lastPad; }
PadStyle Input::lastPadStyle() { return S().lastStyle; }
PadDriver* Input::padDriver() { return Driver(); }
void Input::SetPadDriver(PadDriver* driver) { Driver() = driver; }

namespace {
Event Make(Event::Kind kind, int code = 0, int index = 0, int value = 0, bool down = false) {
  Event e;
  e.kind = kind;
  e.code = code;
  e.index = index;
  e.value = value;
  e.down = down;
  return e;
}
}  // namespace

void Input::QueueTouch(int fingerId, TouchPhase phase, Vector2 screenPosition) {
  Event e = Make(Event::kTouch, fingerId);
  e.phase = phase;
  e.position = screenPosition;
  Push(std::move(e));
}

void Input::QueuePointer(Vector2 screenPosition) {
  Event e = Make(Event::kPointer);
  e.position = screenPosition;
  Push(std::move(e));
}

void Input::QueueKey(int keyCode, bool down, int scancode) {
  // The kUsPosition marker is replaced by a looked-up scancode before queueing, so ApplyKey sees
  // only the result.
  Push(Make(Event::kKey, keyCode, scancode == kUsPosition ? InputNames::UsScancodeForKey(keyCode) : scancode, 0, down));
}

void Input::QueueText(const std::string& utf8) {
  Event e = Make(Event::kText);
  e.text = utf8;
  Push(std::move(e));
}

void Input::QueuePadAdded(const PadInfo& info) {
  Event e = Make(Event::kPadAdded, info.id);
  e.pad = info;
  Push(std::move(e));
}

void Input::QueuePadRemoved(int padId) { Push(Make(Event::kPadRemoved, padId)); }
void Input::QueuePadButton(int padId, int button, bool down) { Push(Make(Event::kPadButton, padId, button, 0, down)); }
void Input::QueuePadAxis(int padId, int axis, int value) { Push(Make(Event::kPadAxis, padId, axis, value)); }
void Input::QueueJoyButton(int padId, int index, bool down) { Push(Make(Event::kJoyButton, padId, index, 0, down)); }
void Input::QueueJoyAxis(int padId, int index, int value) { Push(Make(Event::kJoyAxis, padId, index, value)); }
void Input::QueueJoyHat(int padId, int index, int hatBits) { Push(Make(Event::kJoyHat, padId, index, hatBits)); }
void Input::QueueFocusLost() { Push(Make(Event::kFocusLost)); }

void Input::BeginFrame() {
  State& s = S();
  // Fingers lifted last frame are gone; the others stand still until an event moves them.
  std::erase_if(s.touches,
                [](const Touch& t) { return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled; });
  // Has to follow the erase, because it overwrites the Ended and Canceled phases that mark a
  // finger for removal.
  for (Touch& t : s.touches) t.phase = TouchPhase::Stationary;
  s.pressed.clear();
  s.released.clear();
  s.typed.clear();

  // These sets live for one call, so whatever changed in this frame may change again in the next.
  std::set<int> changedFingers, changedKeys;
  std::set<int64_t> changedPads;
  while (!s.queue.empty()) {
    Event& e = s.queue.front();
    bool applied = true;
    switch (e.kind) {
      case Event::kTouch: applied = ApplyTouch(e, changedFingers); break;
      case Event::kPointer: s.pointer = e.position; break;
      case Event::kKey: applied = ApplyKey(e, changedKeys); break;
      case Event::kText: s.typed += e.text; break;
      case Event::kFocusLost: ReleaseAll(); break;
      default: applied = ApplyPad(e, changedPads); break;
    }
    // With A down, A up and B down queued together, the first frame presses A; the second releases
    // A and presses B.
    if (!applied) break;  // keep the order: everything after it waits as well
    s.queue.pop_front();
  }
}

// Replacing the whole State also drops events still queued and empties the pad list, so a pad's
// events are ignored until it is added again.
void Input::Reset() { S() = State{}; }
