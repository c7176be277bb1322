#pragma once
// A handle that knows when its object or component is gone. Late callbacks (HTTP answers,
// credential loads, ping results, queued view operations) and lists that outlive what they
// name hold one of these instead of a raw pointer: get() is null from the moment the thing
// is really destroyed. Checking is safe from any thread; using the pointer is main thread only.
#include <memory>

template <class T>
class Handle {
 public:
  Handle() = default;
  Handle(T* target) : ptr_(target) {  // NOLINT: a handle is made from a pointer implicitly
    if (target) token_ = target->aliveToken();
  }

  T* get() const { return token_.expired() ? nullptr : ptr_; }
  T* operator->() const { return get(); }
  explicit operator bool() const { return get() != nullptr; }
  bool operator==(const Handle& o) const { return get() == o.get(); }

 private:
  T* ptr_ = nullptr;
  std::weak_ptr<const void> token_;
};
