#pragma once
// One wait for a lobby answer: the bus events it waits for, a deadline 30 s of engine time
// after its creation, and callbacks for its start, end and time-out. The waiting view keeps
// the current waits, ticks them once per frame (Upt) and drops the ended and expired ones.
//
// A wait is shared: the view's list holds it, and so does every bus listener it registered,
// so a late event after the deadline (the view has dropped the wait by then) still finds it
// alive, and its End removes the stale listeners. Always create one with std::make_shared.
//
// Main thread only (the bus delivers lobby events on the main thread).
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "bus/PktType.h"

class WaitData : public std::enable_shared_from_this<WaitData> {
 public:
  using Callback = std::function<void()>;
  // Opens the waiting view and hands it the wait (set by the game when its views exist).
  using Shower = std::function<void(std::shared_ptr<WaitData>)>;

  static constexpr float WAIT_TIME = 30.0f;

  explicit WaitData(Callback onTimeout = {});

  // Waits for the no-argument event `msg`; when it arrives runs `cb` (if any), then End.
  template <class E>
  WaitData& WaittingForMsg(E msg, Callback cb = {}) {
    Await<>(msg, std::move(cb));
    return *this;
  }
  // Waits for the event `msg` carrying one argument of type T (its value does not matter).
  template <class T, class E>
  WaitData& WaittingForMsg(E msg, Callback cb = {}) {
    Await<T>(msg, std::move(cb));
    return *this;
  }
  // Waits until a packet of `pktType` has been decoded and its handlers have run (the
  // registry's PKT_EVENT::HANDLED under the packet type's key).
  WaitData& WaittingForPkt(PKT_TYPE pktType, Callback cb = {});

  // Registers every awaited listener (once).
  void Start();
  // Marks the wait ended and removes its listeners (once; a second End finds nothing to do).
  void End();
  // The per-frame tick: true once the wait has ended or expired (the time-out callbacks run
  // at expiry, once).
  bool Upt();
  // Opens the waiting view with this wait. Without a view (no game code set one up) the wait
  // is only started, so that its listeners still come and go with the awaited event.
  void Show();

  static void SetShower(Shower shower);

  // A line the waiting view shows while this wait is current (none: the spinner alone).
  std::function<std::string()> label;
  float time;        // deadline on the engine clock
  bool die = false;  // ended or expired
  std::vector<Callback> onTimeout;
  std::vector<Callback> onStart;
  std::vector<Callback> onEnd;

 private:
  template <class... A, class E>
  void Await(E msg, Callback cb) {
    // A token of its own per listener: one wait may await several events, and several waits
    // the same event.
    auto token = std::make_shared<char>();
    tokens.push_back(token);
    onStart.push_back([this, msg, cb, token] {
      std::shared_ptr<WaitData> self = shared_from_this();
      JMsg::instance().ListenMsg(msg, MsgToken(token.get()), [self, cb](const A&...) {
        if (cb) cb();
        self->End();
      });
    });
    onEnd.push_back([msg, token] { JMsg::instance().RemoveMsg(msg, MsgToken(token.get())); });
  }

  std::vector<std::shared_ptr<char>> tokens;
};
