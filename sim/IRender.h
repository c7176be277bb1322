#pragma once
// The bridge from the world to the views. The world only calls AddBox; the match host calls
// OpUpdate and then RenderUpdate once per rendered frame. Nothing is ever read back.
template <class T>
class IRender {
 public:
  virtual ~IRender() = default;
  virtual void AddBox(T* t) = 0;
  virtual void OpUpdate() = 0;
  virtual void RenderUpdate() = 0;
};
