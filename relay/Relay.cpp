#include "relay/Relay.h"

#include <algorithm>
#include <cstddef>
#include <exception>

#include "base/Log.h"
#include "base/ManagedThread.h"
#include "base/ThreadMgr.h"
#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "relay/RelaySocket.h"
#include "relay/RelaySocketDebug.h"

std::atomic<int> Relay::debugPkgCount{0};

Relay::Relay(bool isDebug, RelayHooks hooks) : isDebug(isDebug), hooks(std::move(hooks)) {}

Relay::~Relay() { Destory(); }

void Relay::Init(const std::string& host_, int port_, int pkgSize, int splitCount, LoopAction action,
                 const Bytes& authBytes) {
  host = host_;
  port = port_;
  joinBlock = authBytes;
  socket = MakeSocket();
  actionSize = pkgSize * splitCount;
  loopAction = std::move(action);
}

std::unique_ptr<IRelaySocket> Relay::MakeSocket() {
  if (socketFactory) return socketFactory(host, port, joinBlock);
  if (isDebug) return std::make_unique<RelaySocketDebug>(hooks.isPlayer2 && hooks.isPlayer2());
  // The transport's one use of the queue is its failure report; it is held here until the
  // frames received before the failure have been handed on.
  return std::make_unique<RelaySocket>(
      host, port, joinBlock, [this](std::function<void()>) { transportFailed = true; }, hooks.onArrival);
}

bool Relay::Rejoin() {
  if (isDebug || destroyed || !socket || actionSize <= 0) return false;
  // A run of the old connection's frames must be over before its buffer goes.
  stopSync = true;
  if (syncTh) {
    syncTh->Join();
    syncTh = nullptr;
  }
  stopSync = false;
  socket->Destroy();
  socket.reset();
  // Every whole frame of the old connection was handed on before its failure was reported;
  // a partial one is sent again in the history.
  recvData.clear();
  recvOffset = 0;
  rejoinSkip = 1 + static_cast<size_t>(framesHanded) * static_cast<size_t>(actionSize);
  rejoinAwaitingSlot = true;
  transportFailed = false;
  failureReported = false;
  overflowed = false;
  Log::Info("relay: rejoining after {0} frames", framesHanded);
  socket = MakeSocket();
  return socket != nullptr;
}

void Relay::Send(const Bytes& data) {
  if (socket && !overflowed) socket->SendData(data);
}

void Relay::TakeReceived() {
  if (!socket || overflowed) return;
  Bytes got = socket->RecvData();
  if (got.empty()) return;
  if (rejoinSkip > 0) {
    if (rejoinAwaitingSlot) {
      rejoinAwaitingSlot = false;
      if (got[0] != static_cast<uint8_t>(id)) Log::Err("relay: rejoined in slot {0}, played slot {1}", got[0], id);
      Log::Info("relay: rejoined; {0} frames to skip", framesHanded);
    }
    size_t drop = std::min(rejoinSkip, got.size());
    rejoinSkip -= drop;
    got.erase(got.begin(), got.begin() + static_cast<std::ptrdiff_t>(drop));
    if (got.empty()) return;
  }
  // Drop what was consumed once it is most of the buffer: each byte is moved at most once
  // more, where erasing every frame would shift the whole backlog each time.
  if (recvOffset > 0 && recvOffset * 2 >= recvData.size()) {
    recvData.erase(recvData.begin(), recvData.begin() + static_cast<std::ptrdiff_t>(recvOffset));
    recvOffset = 0;
  }
  recvData.insert(recvData.end(), got.begin(), got.end());
  if (Unconsumed() > IRelaySocket::kMaxBacklog) {
    Log::Err("relay: more than {0} bytes received and not consumed; the relay is taken as failed",
             IRelaySocket::kMaxBacklog);
    overflowed = true;
    recvData.clear();
    recvOffset = 0;
    // Nothing more is read from this connection (its own limit would report it again).
    socket->Destroy();
    ReportFailure();
  }
}

void Relay::ReportFailure() {
  if (failureReported.exchange(true)) return;
  Post([] { JMsg::instance().SendMsg(SOCKET_EVENT::RELAY_SOCKET_ERR); });
}

void Relay::ReportFailureWhenDrained() {
  if (!transportFailed || failureReported) return;
  if (actionSize > 0 && Unconsumed() >= static_cast<size_t>(actionSize)) return;
  ReportFailure();
}

void Relay::Loop() {
  if (isSync || destroyed) return;
  TakeReceived();
  if (overflowed) return;

  if (id < 0 && Unconsumed() > 0) {
    if (isDebug) {
      id = 0;  // the loopback sends no slot byte: its first byte already belongs to a frame
    } else {
      id = recvData[recvOffset];
      ++recvOffset;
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

  const int waiting = actionSize > 0 ? static_cast<int>(Unconsumed() / static_cast<size_t>(actionSize)) : 0;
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
  if (Unconsumed() >= static_cast<size_t>(std::max(actionSize, 0))) HandleFrameData();
  ReportFailureWhenDrained();
}

void Relay::HandleFrameData() {
  if (actionSize <= 0) {
    // Every poll would come here: say it once, not fifty times a second.
    if (!actionSizeErrLogged) Log::Err("actionSize<=0");
    actionSizeErrLogged = true;
    return;
  }
  auto first = recvData.begin() + static_cast<std::ptrdiff_t>(recvOffset);
  Bytes frame(first, first + actionSize);
  recvOffset += static_cast<size_t>(actionSize);
  ++framesHanded;
  loopAction(std::move(frame));
}

void Relay::SyncRun() {
  Post([] { JMsg::instance().SendMsg(GameEvent::SYNC_BEGIN); });
  try {
    for (;;) {
      if (stopSync) break;
      if (Unconsumed() < static_cast<size_t>(actionSize)) break;
      if (handleFrameMax < 0) break;
      --handleFrameMax;
      HandleFrameData();
      TakeReceived();
      if (overflowed) break;
      if (Unconsumed() / static_cast<size_t>(actionSize) <= static_cast<size_t>(kSyncKeepGoing)) break;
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
