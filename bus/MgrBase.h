#pragma once
// The manager pattern: one process-wide object of T, made on first access and never
// destroyed, with a virtual Init that registers the manager's bus listeners.
template <class T>
class MgrBase {
 public:
  static T& instance() {
    static T* m = new T();  // never destroyed: threads and late callbacks may still reach it
    return *m;
  }
  virtual void Init() {}
  virtual ~MgrBase() = default;

 protected:
  MgrBase() = default;
};
