/*
 * Keeps a list of step functions and calls each once per RunFrame until it returns false. Delay is
 * built on Start, as a step that waits for a due time. RunFrame takes the whole list out before it
 * runs anything, so a step may call Start or Delay without disturbing the loop.
 */
#include "engine/scene/Routines.h"

#include <vector>

#include "base/GuardedCall.h"
#include "base/Log.h"
#include "engine/scene/Component.h"
#include "engine/scene/Handle.h"
#include "engine/scene/Time.h"

namespace {
struct Routine {
  Handle<Component> owner;
  // Tells a routine started without an owner, which runs on its own, from one whose owner has
  // since gone; the handle is null in both cases.
  bool hasOwner = false;
  std::function<bool()> step;
};

std::vector<Routine>& List() {
  static std::vector<Routine> list;
  return list;
}
}  // namespace

void Routines::Start(Component* owner, std::function<bool()> step) {
  List().push_back({Handle<Component>(owner), owner != nullptr, std::move(step)});
}

void Routines::Delay(Component* owner, float seconds, std::function<void()> fn) {
  // The due time is fixed at the call: 0.5 seconds asked for at time 2.0 gives 2.5, so a frame at
  // 2.4 waits and one at 2.6 runs fn.
  float due = Time::time() + seconds;
  Start(owner, [due, fn = std::move(fn)] {
    if (Time::time() < due) return true;
    fn();
    return false;
  });
}

void Routines::RunFrame() {
  // Routines started during this pass run from the next frame on.
  std::vector<Routine> running = std::move(List());
  List().clear();
  std::vector<Routine> keep;
  for (auto& r : running) {
    if (r.hasOwner) {
      Component* owner = r.owner.get();
      if (!owner || owner->destroyRequested() || (owner->object() && owner->object()->isDestroyed())) continue;
    }
    // Stays false if the step ends without giving a result, and the routine is then dropped.
    bool again = false;
    GuardedCall("routine", {}, [&] { again = r.step(); });
    if (again) keep.push_back(std::move(r));
  }
  // The survivors go first and the newly started ones after them, so routines keep running in the
  // order they were started.
  auto& added = List();
  keep.insert(keep.end(), std::make_move_iterator(added.begin()), std::make_move_iterator(added.end()));
  List() = std::move(keep);
}

void Routines::Reset() { List().clear(); }
