#pragma once
// The one TCP connection to the lobby server. It frames outgoing packets, runs a send thread
// and a receive thread that each take a step every 300 ms, cuts the received stream into
// envelopes (FrameCodec, with the client's rules below), sends a heartbeat when the client
// has been silent for a minute, drops a logged-in connection whose server has been silent
// for two, and hands complete packets to the main thread, where Update delivers them to the
// bus.
//
// A connector serves one connection: Created -> Connecting -> Connected -> Closed. It is never
// reused; a new attempt is a new connector. The failure reason stays queryable.
//
// Threads: the connect completes on the network context; the two I/O threads do blocking
// calls on the native descriptor (never the asio socket object); writes pass MSG_NOSIGNAL and
// loop until every byte is out. The error handling may run on any of these threads and on
// the caller's: it shuts the socket down (which frees a blocked thread), asks both threads to
// stop, and reports the failure once. The descriptor is closed, and the threads joined, only
// when the connector is freed (main thread).
//
// Locks: recvPkgLockObj (the decoded queue; held while Update delivers) before sendLockObj
// (the framed bytes); the callback lock and the write lock are never held while taking them.
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include <google/protobuf/message.h>

#include "base/MainThreadPoster.h"
#include "bus/PktType.h"
#include "net/wire/FrameCodec.h"
#include "net/wire/proto/PktData.pb.h"

class ManagedThread;

class JConnecter {
 public:
  using UnixClock = std::function<uint32_t()>;
  using Bytes = std::vector<uint8_t>;

  enum class State { Created, Connecting, Connected, Closed };
  enum class Reason {
    None,
    ConnectFailed,  // refused, unreachable, name not resolved
    ServerClosed,   // the server closed the connection (a read of 0)
    ReadError,
    WriteError,
    Framing,       // a length over the limit or an envelope that does not decode
    HeartTimeOut,  // logged in and nothing decoded for more than HEART_TIME_OUT_TIME
    ThreadFailed,  // the system could not make an I/O thread
    Destroyed,     // torn down by its owner
  };

  // Bytes taken by one read of the receive thread.
  static constexpr size_t kReadMax = 256;
  // The largest packet accepted (1 MiB): lobby packets are a few hundred bytes, and a longer
  // length is a broken or hostile stream that would otherwise be buffered without end. A
  // length below 1 is skipped.
  static constexpr FrameCodec::Rules kFrameRules{1 << 20, FrameCodec::BelowOne::Skip};

  // Seconds of sending silence after which a heartbeat goes out.
  static constexpr uint32_t HEART_CYCLE_TIME = 60;
  // Seconds of receiving silence after which a logged-in connection counts as lost.
  static constexpr uint32_t HEART_TIME_OUT_TIME = 120;
  static constexpr int kStepMs = 300;
  // A connect (name lookup included) that has not completed after this long has failed.
  static constexpr int kConnectTimeoutMs = 10000;

  // `clock` gives the Unix time in seconds (default: the engine's UTC wall clock). The two
  // I/O threads are made here and started once connected.
  JConnecter(std::string host, int port, UnixClock clock = {});
  ~JConnecter();
  JConnecter(const JConnecter&) = delete;
  JConnecter& operator=(const JConnecter&) = delete;

  // Told the outcome of the connect attempt, on the main thread (through the main queue).
  void SetConnCallback(std::function<void(bool)> cb);
  // Told once that the connection failed or was torn down, on the thread that noticed it.
  void SetErrorCallback(std::function<void()> cb);
  // Where the connect outcome is queued (default: the frame loop's queue).
  void SetMainQueue(MainThreadPoster post);
  // Drops both callbacks: nothing of this connector reaches its owner any more, including an
  // outcome already queued. Returns only when no callback is running on another thread.
  void Detach();

  bool IsConnected() const { return state_.load() == State::Connected; }
  State state() const { return state_.load(); }
  Reason reason() const { return reason_.load(); }
  const std::string& Host() const { return host; }
  int Port() const { return port; }
  // Why the connect attempt failed ("Connection refused", "timed out after 10 s"); empty
  // while it has not failed. Any thread.
  std::string FailText() const;

  // Starts connecting (once) and returns at once; opens the waiting view until the connect
  // outcome. Does nothing on a connector that is connecting, connected or closed.
  void Conn();

  // Frames the envelope and queues it for the send thread. Any thread.
  void Send(const jproto::PktData& pkg);
  // Logs the request ("Send pkg:<type> <text>", the password masked), wraps it in an
  // envelope and queues it. Any thread; the heartbeat goes through here too.
  void SendMsg(PKT_TYPE type, const google::protobuf::Message& msg);

  // Main thread, once per rendered frame: delivers every packet decoded since the last frame,
  // in arrival order. A listener that throws loses its packet; the rest wait for next frame.
  void Update();

  // Tears the connection down as a failure (the error callback runs unless it ran already).
  // A write in progress may finish first (up to a second), so no half packet is left on the
  // wire; packets still queued are dropped whole. Does not wait for the threads.
  void Destroy();

  // "Logged in" for every receive thread: set and cleared together with the user record.
  static void SetLoggedIn(bool on);
  static bool IsLoggedIn();

  // Steps taken so far by each I/O thread (for tests that wait for a step).
  int SendSteps() const { return sendSteps.load(); }
  int RecvSteps() const { return recvSteps.load(); }
  uint32_t LastRecvPktTime() const { return lastRecvPktTime.load(); }
  uint32_t LastSendPktTime() const { return lastSendPktTime.load(); }

 private:
  struct Attempt;
  struct Callbacks;

  static void OnConnectDone(const std::shared_ptr<Attempt>& a, const std::string& error);
  // On the context thread, under the attempt's lock: takes the descriptor, starts the threads.
  void Connected(int fd);
  void SendLoop();
  void RecvLoop();
  // One pass of each thread; false (with `why` filled) fails the connection.
  bool SendStep(Reason& why, std::string& err);
  bool RecvStep(Reason& why, std::string& err, uint8_t* buf);
  // Sleeps one step; true when a stop was asked for.
  bool WaitStop();
  void OnError(Reason why);
  void SetFailText(std::string text);
  uint32_t Now() const;

  const std::string host;
  const int port;
  const UnixClock clock;

  std::shared_ptr<Callbacks> callbacks;
  std::shared_ptr<Attempt> attempt;

  std::mutex recvPkgLockObj;
  std::deque<jproto::PktData> recvMsgQueue;
  std::atomic<size_t> recvCount{0};  // read without the lock by Update's emptiness test

  std::mutex sendLockObj;
  Bytes sendDataList;

  // `writing` is set while the send thread writes, so that Destroy can let the write end;
  // a write starts only when no stop has been asked for (both under writeLock).
  std::mutex writeLock;
  std::condition_variable writeDone;
  bool writing = false;

  FrameCodec stream{kFrameRules};  // receive thread only

  ManagedThread* sendTh = nullptr;
  ManagedThread* recvTh = nullptr;

  std::mutex stopLock;
  std::condition_variable stopSignal;
  std::atomic<bool> stop{false};

  std::atomic<int> fd{-1};
  std::atomic<State> state_{State::Created};
  std::atomic<Reason> reason_{Reason::None};
  std::atomic<bool> isError{false};
  std::atomic<bool> destroyed{false};
  std::atomic<bool> detached{false};
  mutable std::mutex failLock;
  std::string failText;

  std::atomic<uint32_t> lastRecvPktTime{0};
  std::atomic<uint32_t> lastSendPktTime{0};
  std::atomic<int> sendSteps{0};
  std::atomic<int> recvSteps{0};
};
