/*
 * Keeps each wait as three callback lists, for start, end and time-out, each emptied as it is run.
 * Adding an awaited packet only queues its registration and removal; Start and End carry them out.
 */
#include "net/WaitData.h"

#include "engine/scene/Time.h"

namespace {

WaitData::Shower& SharedShower() {
  static WaitData::Shower shower;
  return shower;
}

// Runs and clears a callback list; callbacks may add to the list meanwhile without harm.
void RunOnce(std::vector<WaitData::Callback>& list) {
  std::vector<WaitData::Callback> run;
  run.swap(list);
  for (auto& f : run) {
    if (f) f();
  }
}

}  // namespace

WaitData::WaitData(Callback onTimeoutCb) : time(Time::time() + WAIT_TIME) {
  if (onTimeoutCb) onTimeout.push_back(std::move(onTimeoutCb));
}

WaitData& WaitData::WaittingForPkt(PKT_TYPE pktType, Callback cb) {
  auto token = std::make_shared<char>();
  tokens.push_back(token);
  onStart.push_back([this, pktType, cb, token] {
    // Taken when the wait starts, not when it is built: a shared pointer stored in the wait's own
    // list would keep it alive by itself.
    std::shared_ptr<WaitData> self = shared_from_this();
    JMsg::instance().ListenMsg(pktType, MsgToken(token.get()), [self, cb](PKT_EVENT e) {
      if (e != PKT_EVENT::HANDLED) return;
      if (cb) cb();
      self->End();
    });
  });
  onEnd.push_back([pktType, token] { JMsg::instance().RemoveMsg(pktType, MsgToken(token.get())); });
  return *this;
}

void WaitData::Start() { RunOnce(onStart); }

void WaitData::End() {
  die = true;
  RunOnce(onEnd);
}

bool WaitData::Upt() {
  if (die) return true;
  // A wait created at 12.0 expires on the first tick after 42.0. Its listeners stay registered,
  // since only End runs onEnd.
  if (Time::time() > time) {
    die = true;
    RunOnce(onTimeout);
  }
  return die;
}

void WaitData::Show() {
  const Shower& shower = SharedShower();
  if (shower) {
    shower(shared_from_this());
  } else {
    Start();
  }
}

void WaitData::SetShower(Shower shower) { SharedShower() = std::move(shower); }
