#pragma once
// A list of actions bound in code (a button's onClick, a text field's onEndEdit). Invoke
// runs a copy of the list, so an action may add or clear actions while it runs.
#include <functional>
#include <vector>

template <class... Args>
class Signal {
 public:
  using Action = std::function<void(Args...)>;

  void AddListener(Action action) { actions_.push_back(std::move(action)); }
  void RemoveAllListeners() { actions_.clear(); }
  int listenerCount() const { return static_cast<int>(actions_.size()); }
  void Invoke(Args... args) const {
    std::vector<Action> copy = actions_;
    for (auto& a : copy)
      if (a) a(args...);
  }

 private:
  std::vector<Action> actions_;
};
