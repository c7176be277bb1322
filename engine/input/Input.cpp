#include "engine/input/Input.h"

#include <algorithm>
#include <deque>
#include <set>

namespace {
struct Event {
  enum Kind { kTouch, kPointer, kKey, kText } kind = kTouch;
  int code = 0;  // finger id or key code
  TouchPhase phase = TouchPhase::Began;
  bool down = false;
  Vector2 position;
  std::string text;
};

struct State {
  std::vector<Touch> touches;
  Vector2 pointer;
  std::set<int> held, pressed, released;
  std::string typed;
  std::deque<Event> queue;
};

State& S() {
  static State state;
  return state;
}

Touch* FindTouch(int fingerId) {
  for (Touch& t : S().touches)
    if (t.fingerId == fingerId) return &t;
  return nullptr;
}

// Applies one touch event; false when it has to wait for the next frame because this
// frame already began or ended the same finger (a tap must be seen down, then up).
bool ApplyTouch(const Event& e, std::set<int>& changed) {
  bool isEnd = e.phase == TouchPhase::Ended || e.phase == TouchPhase::Canceled;
  Touch* t = FindTouch(e.code);
  if (e.phase == TouchPhase::Began || (!t && !isEnd)) {
    if (changed.count(e.code)) return false;
    if (t) {
      t->phase = TouchPhase::Began;
      t->position = e.position;
    } else {
      S().touches.push_back({e.code, TouchPhase::Began, e.position});
    }
    changed.insert(e.code);
  } else if (isEnd) {
    if (!t) return true;  // an end for a finger never seen down: nothing to report
    if (changed.count(e.code)) return false;
    t->phase = e.phase;  // a cancelled touch ends without choosing anything
    t->position = e.position;
    changed.insert(e.code);
  } else {  // moved
    t->position = e.position;
    if (t->phase == TouchPhase::Stationary) t->phase = TouchPhase::Moved;
  }
  S().pointer = e.position;
  return true;
}
}  // namespace

const std::vector<Touch>& Input::touches() { return S().touches; }
int Input::touchCount() { return static_cast<int>(S().touches.size()); }
Vector2 Input::mousePosition() { return S().pointer; }
bool Input::GetKey(int keyCode) { return S().held.count(keyCode) > 0; }
bool Input::GetKeyDown(int keyCode) { return S().pressed.count(keyCode) > 0; }
bool Input::GetKeyUp(int keyCode) { return S().released.count(keyCode) > 0; }
const std::string& Input::inputString() { return S().typed; }

void Input::QueueTouch(int fingerId, TouchPhase phase, Vector2 screenPosition) {
  Event e;
  e.kind = Event::kTouch;
  e.code = fingerId;
  e.phase = phase;
  e.position = screenPosition;
  S().queue.push_back(std::move(e));
}

void Input::QueuePointer(Vector2 screenPosition) {
  Event e;
  e.kind = Event::kPointer;
  e.position = screenPosition;
  S().queue.push_back(std::move(e));
}

void Input::QueueKey(int keyCode, bool down) {
  Event e;
  e.kind = Event::kKey;
  e.code = keyCode;
  e.down = down;
  S().queue.push_back(std::move(e));
}

void Input::QueueText(const std::string& utf8) {
  Event e;
  e.kind = Event::kText;
  e.text = utf8;
  S().queue.push_back(std::move(e));
}

void Input::BeginFrame() {
  State& s = S();
  // Fingers lifted last frame are gone; the others stand still until an event moves them.
  std::erase_if(s.touches, [](const Touch& t) {
    return t.phase == TouchPhase::Ended || t.phase == TouchPhase::Canceled;
  });
  for (Touch& t : s.touches) t.phase = TouchPhase::Stationary;
  s.pressed.clear();
  s.released.clear();
  s.typed.clear();

  std::set<int> changedFingers, changedKeys;
  while (!s.queue.empty()) {
    Event& e = s.queue.front();
    bool applied = true;
    switch (e.kind) {
      case Event::kTouch:
        applied = ApplyTouch(e, changedFingers);
        break;
      case Event::kPointer:
        s.pointer = e.position;
        break;
      case Event::kKey:
        // A key pressed and released between two frames is seen down for one frame.
        if (changedKeys.count(e.code)) {
          applied = false;
          break;
        }
        if (e.down && !s.held.count(e.code)) {
          s.held.insert(e.code);
          s.pressed.insert(e.code);
          changedKeys.insert(e.code);
        } else if (!e.down && s.held.count(e.code)) {
          s.held.erase(e.code);
          s.released.insert(e.code);
          changedKeys.insert(e.code);
        }
        break;
      case Event::kText:
        s.typed += e.text;
        break;
    }
    if (!applied) break;  // keep the order: everything after it waits as well
    s.queue.pop_front();
  }
}

void Input::Reset() { S() = State{}; }
