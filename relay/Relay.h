#pragma once
// The relay client. Normal play: each poll (one per fixed engine step) delivers at most one
// frame. When more than 40 whole frames are waiting, a catch-up run on a worker thread steps
// up to 101 frames at once; while it runs it owns the receive buffer and the frame callback,
// and the main thread's poll returns at once.
//
// Received bytes are consumed from an offset and the buffer compacted now and then, so a
// frame costs its own bytes, not a shift of the whole backlog. More than
// IRelaySocket::kMaxBacklog bytes waiting is a relay failure. A failure of the TCP transport
// (the relay closed, the connection broke) reaches the game as RELAY_SOCKET_ERR only after
// every whole frame received before it has been handed to the frame callback; each failure
// is reported once.
#include <atomic>
#include <memory>

#include "relay/IRelay.h"
#include "relay/IRelaySocket.h"
#include "relay/RelayHooks.h"

class ManagedThread;

class Relay : public IRelay {
 public:
  // Makes the transport for Init; tests replace it to script what arrives.
  using SocketFactory =
      std::function<std::unique_ptr<IRelaySocket>(const std::string& host, int port, const Bytes& authBytes)>;

  // More whole frames than this waiting starts a catch-up run.
  static constexpr int kSyncThreshold = 40;
  // A run's frame budget; tested before it is decreased, so a run steps at most 101 frames.
  static constexpr int kHandleFrameMax = 100;
  // A run goes on while more whole frames than this are waiting after a step.
  static constexpr int kSyncKeepGoing = 9;

  explicit Relay(bool isDebug, RelayHooks hooks = {});
  ~Relay() override;
  Relay(const Relay&) = delete;
  Relay& operator=(const Relay&) = delete;

  void Init(const std::string& host, int port, int pkgSize, int splitCount, LoopAction loopAction,
            const Bytes& authBytes) override;
  void Update() override { Loop(); }
  void Send(const Bytes& data) override;
  int GetId() override { return id; }
  void Destory() override;
  void SerIdChangeCallback(std::function<void(int)> onIdChange) override { OnIdChange = std::move(onIdChange); }
  bool IsSync() override { return isSync.load(); }
  bool Rejoin() override;
  bool IsRejoining() override { return rejoinAwaitingSlot.load(); }
  // Frames handed to the frame callback so far.
  int64_t FramesHanded() const { return framesHanded; }

  bool IgnoreSync() const { return hooks.ignoreSync && hooks.ignoreSync(); }
  void SetSocketFactory(SocketFactory factory) { socketFactory = std::move(factory); }

  // Whole frames waiting at the last poll (of any relay client).
  static std::atomic<int> debugPkgCount;

 private:
  std::unique_ptr<IRelaySocket> MakeSocket();
  void Loop();
  void HandleFrameData();
  void SyncRun();
  void TakeReceived();
  void Post(std::function<void()> fn);
  size_t Unconsumed() const { return recvData.size() - recvOffset; }
  // Posts RELAY_SOCKET_ERR once the transport has failed and no whole frame is left to hand on.
  void ReportFailureWhenDrained();
  void ReportFailure();

  int id = -1;
  std::string host;
  int port = 0;
  Bytes joinBlock;
  int64_t framesHanded = 0;
  // A rejoined transport repeats the slot byte and every frame from the first: this many of
  // its bytes were consumed before and are dropped as they arrive.
  size_t rejoinSkip = 0;
  std::atomic<bool> rejoinAwaitingSlot{false};
  std::function<void(int)> OnIdChange;
  std::unique_ptr<IRelaySocket> socket;
  // The bytes from recvOffset on are not consumed yet.
  Bytes recvData;
  size_t recvOffset = 0;
  int actionSize = 0;
  LoopAction loopAction;
  const bool isDebug;
  // Set by the main thread before a run starts, cleared by the run after its last use of
  // recvData and loopAction: whoever sees it clear may use them.
  std::atomic<bool> isSync{false};

  RelayHooks hooks;
  SocketFactory socketFactory;
  int handleFrameMax = 0;
  std::atomic<bool> stopSync{false};  // Destory asks a run to stop before its next frame
  ManagedThread* syncTh = nullptr;
  bool destroyed = false;
  bool actionSizeErrLogged = false;
  // Set (from the transport's threads) when the TCP transport has failed and handed over
  // every byte it had; the report waits for the frames in recvData.
  std::atomic<bool> transportFailed{false};
  std::atomic<bool> failureReported{false};
  // The backlog limit was passed: the transport is destroyed, nothing more is taken, handed
  // on or sent.
  std::atomic<bool> overflowed{false};
};
