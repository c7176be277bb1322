#include "relay/Relay.h"

#include <exception>

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "base/Log.h"
#include "base/ManagedThread.h"
#include "relay/RelaySocket.h"
#include "relay/RelaySocketDebug.h"
#include "base/ThreadMgr.h"

std::atomic<int> Relay::debugPkgCount{0};

Relay::Relay(bool isDebug, RelayHooks hooks) : isDebug(isDebug), hooks(std::move(hooks)) {}

Relay::~Relay() { Destory(); }

void Relay::Init(const std::string& host, int port, int pkgSize, int splitCount, LoopAction action,
                 const Bytes& authBytes) {
  if (socketFactory) {
    socket = socketFactory(host, port, authBytes);
  } else if (isDebug) {
    socket = std::make_unique<RelaySocketDebug>(hooks.isPlayer2 && hooks.isPlayer2());
  } else {
    socket = std::make_unique<RelaySocket>(host, port, authBytes, hooks.pushMainThreadFunc);
  }
  actionSize = pkgSize * splitCount;
  loopAction = std::move(action);
}

void Relay::Send(const Bytes& data) {
  if (socket) socket->SendData(data);
}

void Relay::TakeReceived() {
  if (!socket) return;
  Bytes got = socket->RecvData();
  recvData.insert(recvData.end(), got.begin(), got.end());
}

void Relay::Loop() {
  if (isSync || destroyed) return;
  TakeReceived();

  if (id < 0 && !recvData.empty()) {
    if (isDebug) {
      id = 0;  // the loopback sends no slot byte: its first byte already belongs to a frame
    } else {
      id = recvData.front();
      recvData.erase(recvData.begin());
    }
    if (OnIdChange) {
      auto report = [cb = OnIdChange, slot = id] { cb(slot); };
      if (hooks.addAction) {
        hooks.addAction(report);
      } else {
        report();
      }
    }
  }

  const int waiting = actionSize > 0 ? static_cast<int>(recvData.size()) / actionSize : 0;
  debugPkgCount = waiting;

  if (!IgnoreSync() && waiting > kSyncThreshold) {
    // The previous run has cleared isSync but may still be posting SYNC_END: let it finish.
    if (syncTh) syncTh->Join();
    handleFrameMax = kHandleFrameMax;
    isSync = true;
    syncTh = &ThreadMgr::instance().getThread([this] { SyncRun(); });
    if (syncTh->Start()) return;
    // No thread for the run: stay in step-by-step play rather than wait for ever.
    isSync = false;
    syncTh = nullptr;
  }
  if (static_cast<int>(recvData.size()) >= actionSize) HandleFrameData();
}

void Relay::HandleFrameData() {
  if (actionSize <= 0) {
    // Every poll would come here: say it once, not fifty times a second.
    if (!actionSizeErrLogged) Log::Err("actionSize<=0");
    actionSizeErrLogged = true;
    return;
  }
  Bytes frame(recvData.begin(), recvData.begin() + actionSize);
  loopAction(std::move(frame));
  recvData.erase(recvData.begin(), recvData.begin() + actionSize);
}

void Relay::SyncRun() {
  Post([] { JMsg::instance().SendMsg(GameEvent::SYNC_BEGIN); });
  try {
    for (;;) {
      if (stopSync) break;
      if (static_cast<int>(recvData.size()) < actionSize) break;
      if (handleFrameMax < 0) break;
      --handleFrameMax;
      HandleFrameData();
      TakeReceived();
      if (static_cast<int>(recvData.size()) / actionSize <= kSyncKeepGoing) break;
    }
  } catch (const std::exception& e) {
    // The frame callback failed on this worker: end the run cleanly rather than leave the
    // match suspended with isSync set for ever.
    Log::Err("relay catch-up failed:{0}", e.what());
  } catch (...) {
    Log::Err("relay catch-up failed:{0}", "unknown exception");
  }
  isSync = false;
  Post([] { JMsg::instance().SendMsg(GameEvent::SYNC_END); });
}

void Relay::Post(std::function<void()> fn) {
  if (hooks.pushMainThreadFunc) {
    hooks.pushMainThreadFunc(std::move(fn));
  } else {
    Log::Err("Relay: no main-thread queue; a sync event is dropped");
  }
}

void Relay::Destory() {
  if (destroyed) return;
  destroyed = true;
  stopSync = true;
  if (syncTh) {
    syncTh->Join();
    syncTh = nullptr;
  }
  if (socket) socket->Destroy();
}
