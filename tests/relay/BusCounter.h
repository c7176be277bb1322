#pragma once
// Counts no-argument bus events of one key while it lives (main thread only).
#include "bus/JMsg.h"

template <class E>
class BusCounter {
 public:
  explicit BusCounter(E e) : event(e) {
    JMsg::instance().ListenMsg(event, MsgToken(this), [this] { ++count; });
  }
  ~BusCounter() { JMsg::instance().RemoveMsg(event, MsgToken(this)); }
  BusCounter(const BusCounter&) = delete;
  BusCounter& operator=(const BusCounter&) = delete;

  int count = 0;

 private:
  E event;
};
