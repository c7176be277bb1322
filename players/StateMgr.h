#pragma once
// A keyed state machine. A change requested inside a state's Update takes effect at once
// (exit, then entry, inside ChangeState) and the rest of that Update goes on running.
#include <map>
#include <memory>

#include "players/IState.h"

template <class K, class S, class D>
class StateMgr {
 public:
  virtual ~StateMgr() = default;

  void RegState(K key, std::unique_ptr<S> state) { stateDict[key] = std::move(state); }

  // Enters the default state without exiting anything; used once, at construction.
  void SetDefaultState(K key) {
    currStateType = key;
    currState = stateDict.at(key).get();
    currState->OnEnter();
  }

  void ChangeState(K key) {
    if (key == currStateType) return;
    if (!OnChangeState(key)) return;
    currState->OnExit();
    currState = stateDict.at(key).get();
    currStateType = key;
    currState->OnEnter();
  }

  void Update(D& data) { currState->Update(data); }

  // A veto consulted before every change.
  virtual bool OnChangeState(K key) { return true; }

  K currStateType{};
  std::map<K, std::unique_ptr<S>> stateDict;
  IState<D>* currState = nullptr;
};
