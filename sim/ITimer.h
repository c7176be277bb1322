#pragma once
// Something with a countdown that a view can show: how many steps are left, and whether the
// thing is gone.
class ITimer {
 public:
  virtual ~ITimer() = default;
  virtual bool IsDie() = 0;
  virtual int GetTime() = 0;
};
