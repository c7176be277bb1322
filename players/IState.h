#pragma once
// A state driven once per frame with data of type T.
template <class T>
class IState {
 public:
  virtual ~IState() = default;
  virtual void OnEnter() = 0;
  virtual void Update(T& t) = 0;
  virtual void OnExit() = 0;
};
