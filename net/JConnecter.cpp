#include "net/JConnecter.h"

#include <cerrno>
#include <chrono>
#include <exception>
#include <system_error>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/steady_timer.hpp>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/Log.h"
#include "base/ManagedThread.h"
#include "base/NetContext.h"
#include "base/ThreadMgr.h"
#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "engine/scene/FrameLoop.h"
#include "net/CmdCommon.h"
#include "net/PktText.h"
#include "net/WaitData.h"
#include "net/wire/proto/HeartDataType.pb.h"

namespace {

using asio::ip::tcp;

std::atomic<bool> loggedIn{false};

std::string ErrText(int err) { return std::generic_category().message(err); }

}  // namespace

// The owner's callbacks, shared with queued outcomes so that Detach reaches those too.
struct JConnecter::Callbacks {
  std::mutex lock;  // held while a callback runs, so that Detach waits for it
  bool attached = true;
  std::function<void(bool)> conn;
  std::function<void()> error;
  MainThreadPoster post;
};

// The connect attempt. Its completion handlers hold this, not the connector, so that freeing
// the connector never waits for the network context (a name lookup cannot be cut short): a
// handler uses the connector only under `lock` and only while `owner` is set.
struct JConnecter::Attempt {
  explicit Attempt(asio::io_context& io) : resolver(io), socket(io), deadline(io) {}
  std::mutex lock;
  JConnecter* owner = nullptr;
  std::shared_ptr<Callbacks> callbacks;
  bool concluded = false;  // the outcome went out; a late completion finds nothing to do
  // Used only on the network context thread.
  tcp::resolver resolver;
  tcp::socket socket;
  asio::steady_timer deadline;
};

JConnecter::JConnecter(std::string h, int p, UnixClock c)
    : host(std::move(h)),
      port(p),
      clock(c ? std::move(c) : UnixClock(&CmdCommon::GetUnixTime)),
      callbacks(std::make_shared<Callbacks>()) {
  callbacks->post = [](std::function<void()> fn) { FrameLoop::Post(std::move(fn)); };
  sendTh = &ThreadMgr::instance().getThread([this] { SendLoop(); });
  recvTh = &ThreadMgr::instance().getThread([this] { RecvLoop(); });
}

JConnecter::~JConnecter() {
  Destroy();
  if (sendTh) sendTh->Join();
  if (recvTh) recvTh->Join();
  int f = fd.exchange(-1);
  if (f >= 0) ::close(f);
}

void JConnecter::SetConnCallback(std::function<void(bool)> cb) {
  std::lock_guard<std::mutex> guard(callbacks->lock);
  callbacks->conn = std::move(cb);
}

void JConnecter::SetErrorCallback(std::function<void()> cb) {
  std::lock_guard<std::mutex> guard(callbacks->lock);
  callbacks->error = std::move(cb);
}

void JConnecter::SetMainQueue(MainThreadPoster post) {
  std::lock_guard<std::mutex> guard(callbacks->lock);
  callbacks->post = std::move(post);
}

void JConnecter::Detach() {
  detached.store(true);
  std::lock_guard<std::mutex> guard(callbacks->lock);
  callbacks->attached = false;
  callbacks->conn = nullptr;
  callbacks->error = nullptr;
  callbacks->post = nullptr;
}

void JConnecter::SetLoggedIn(bool on) { loggedIn.store(on); }
bool JConnecter::IsLoggedIn() { return loggedIn.load(); }

uint32_t JConnecter::Now() const { return clock(); }

void JConnecter::Conn() {
  State expected = State::Created;
  if (!state_.compare_exchange_strong(expected, State::Connecting)) return;

  auto wait = std::make_shared<WaitData>();
  wait->WaittingForMsg<bool>(SOCKET_EVENT::CONNECT_RESULT);
  wait->Show();

  attempt = std::make_shared<Attempt>(NetContext::instance().Context());
  attempt->owner = this;
  attempt->callbacks = callbacks;
  asio::error_code ec;
  attempt->socket.open(tcp::v4(), ec);
  if (ec || port <= 0 || port > 65535) {
    // Reported like any failed connect, from the context thread, so that the caller sees the
    // outcome at a later frame as always.
    std::string why = ec ? ec.message() : "bad port " + std::to_string(port);
    NetContext::instance().Post([a = attempt, why] { OnConnectDone(a, why); });
    return;
  }
  // From here on the resolver and the socket object belong to the network context thread.
  NetContext::instance().Post([a = attempt, h = host, p = std::to_string(port)] {
    bool gone;
    {
      std::lock_guard<std::mutex> guard(a->lock);
      gone = a->owner == nullptr;
    }
    if (gone) {
      OnConnectDone(a, "destroyed");
      return;
    }
    // A host that never answers would hold the player for the system's own time-out (minutes).
    a->deadline.expires_after(std::chrono::milliseconds(kConnectTimeoutMs));
    a->deadline.async_wait([a](const asio::error_code& e) {
      if (e) return;  // cancelled: the attempt ended first
      OnConnectDone(a, "timed out after " + std::to_string(kConnectTimeoutMs / 1000) + " s");
      asio::error_code ignored;
      a->resolver.cancel();
      if (a->socket.is_open()) a->socket.close(ignored);
    });
    a->resolver.async_resolve(
        tcp::v4(), h, p, [a](const asio::error_code& e, const tcp::resolver::results_type& results) {
          if (e || results.empty()) {
            OnConnectDone(a, e ? e.message() : "no IPv4 address");
            return;
          }
          asio::async_connect(a->socket, results, [a](const asio::error_code& ce, const tcp::endpoint&) {
            OnConnectDone(a, ce ? ce.message() : "");
          });
        });
  });
}

void JConnecter::OnConnectDone(const std::shared_ptr<Attempt>& a, const std::string& error) {
  bool connected = false;
  {
    std::lock_guard<std::mutex> guard(a->lock);
    if (a->concluded) return;
    a->concluded = true;
    a->deadline.cancel();
    JConnecter* self = a->owner;
    a->owner = nullptr;  // the attempt is concluded; nothing below touches the connector again
    if (self) {
      if (error.empty()) {
        asio::error_code e;
        int released = a->socket.release(e);
        if (e) {
          Log::Err("connsvr fail:{0}", e.message());
          self->SetFailText(e.message());
          self->OnError(Reason::ConnectFailed);
        } else {
          self->Connected(released);
        }
      } else {
        Log::Err("connsvr fail:{0}", error);
        self->SetFailText(error);
        self->OnError(Reason::ConnectFailed);
      }
      connected = self->IsConnected();
    }
    asio::error_code ignored;
    if (a->socket.is_open()) a->socket.close(ignored);
  }
  // The outcome carries the result only, never the connector, and is dropped if the owner
  // detached meanwhile.
  std::shared_ptr<Callbacks> cbs = a->callbacks;
  MainThreadPoster post;
  {
    std::lock_guard<std::mutex> guard(cbs->lock);
    post = cbs->post;
  }
  if (!post) return;
  // Weakly held: a queue that is never drained again (at quit) must not keep the callbacks,
  // and with them the queue itself, alive in a cycle.
  post([weak = std::weak_ptr<Callbacks>(cbs), connected] {
    std::shared_ptr<Callbacks> cbs = weak.lock();
    if (!cbs) return;  // the connector is gone
    std::function<void(bool)> conn;
    {
      std::lock_guard<std::mutex> guard(cbs->lock);
      if (!cbs->attached) return;
      conn = cbs->conn;
    }
    // Main thread: Detach runs here too, so the owner cannot go while this call runs.
    if (conn) conn(connected);
  });
}

void JConnecter::Connected(int f) {
  // asio left the descriptor non-blocking for its own use; the I/O threads block on it.
  int flags = ::fcntl(f, F_GETFL);
  if (flags >= 0) ::fcntl(f, F_SETFL, flags & ~O_NONBLOCK);
  int one = 1;
  ::setsockopt(f, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
  fd.store(f);
  lastRecvPktTime.store(Now());
  state_.store(State::Connected);
  bool sendStarted = sendTh->Start();
  bool recvStarted = sendStarted && recvTh->Start();
  if (!sendStarted || !recvStarted) {
    Log::Err("connsvr fail:{0}", "no thread for the connection");
    SetFailText("no thread for the connection");
    OnError(Reason::ThreadFailed);
  }
}

bool JConnecter::WaitStop() {
  std::unique_lock<std::mutex> guard(stopLock);
  stopSignal.wait_for(guard, std::chrono::milliseconds(kStepMs), [this] { return stop.load(); });
  return stop.load();
}

void JConnecter::SendLoop() {
  while (!WaitStop()) {
    Reason why = Reason::None;
    std::string err;
    if (!SendStep(why, err)) {
      if (stop) return;  // torn down meanwhile: not a failure of its own
      Log::Err("socket send err:{0}", err);
      OnError(why);
      return;
    }
  }
}

bool JConnecter::SendStep(Reason& why, std::string& err) {
  ++sendSteps;
  uint32_t now = Now();
  // A clock set back would make the unsigned difference huge: start counting anew instead.
  if (now < lastSendPktTime.load()) lastSendPktTime.store(now);

  bool empty;
  {
    std::lock_guard<std::mutex> guard(sendLockObj);
    empty = sendDataList.empty();
  }
  if (empty && now - lastSendPktTime.load() > HEART_CYCLE_TIME) {
    SendMsg(PKT_TYPE::HeratRequest, jproto::HeartRequest());
  }

  Bytes out;
  {
    std::lock_guard<std::mutex> guard(sendLockObj);
    if (sendDataList.empty()) return true;
    out.swap(sendDataList);
  }

  {
    std::lock_guard<std::mutex> guard(writeLock);
    if (stop) return true;  // torn down: what was queued is dropped whole
    writing = true;
  }
  lastSendPktTime.store(now);
  int f = fd.load();
  size_t done = 0;
  bool ok = true;
  while (done < out.size()) {
    ssize_t n = ::send(f, out.data() + done, out.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      why = Reason::WriteError;
      err = ErrText(errno);
      ok = false;
      break;
    }
    done += static_cast<size_t>(n);
  }
  {
    std::lock_guard<std::mutex> guard(writeLock);
    writing = false;
  }
  writeDone.notify_all();
  return ok;
}

void JConnecter::RecvLoop() {
  uint8_t buf[kReadMax];
  while (!WaitStop()) {
    Reason why = Reason::None;
    std::string err;
    if (!RecvStep(why, err, buf)) {
      stream.ForgetLength();
      if (stop) return;  // the socket was shut down by a teardown: not a failure of its own
      Log::Err("socket recv err:{0}", err);
      OnError(why);
      return;
    }
  }
  stream.ForgetLength();
}

bool JConnecter::RecvStep(Reason& why, std::string& err, uint8_t* buf) {
  ++recvSteps;
  int f = fd.load();
  size_t got = 0;
  // Read when the socket is readable, not only when bytes wait: an orderly close is a
  // readable socket whose read returns 0, and must fail this step.
  pollfd p{f, POLLIN, 0};
  int ready = ::poll(&p, 1, 0);
  if (ready < 0 && errno != EINTR) {
    why = Reason::ReadError;
    err = ErrText(errno);
    return false;
  }
  if (ready > 0) {
    ssize_t n = ::recv(f, buf, kReadMax, 0);
    if (n == 0) {
      why = Reason::ServerClosed;
      err = "socket close";
      return false;
    }
    if (n < 0 && errno != EINTR && errno != EAGAIN) {
      why = Reason::ReadError;
      err = ErrText(errno);
      return false;
    }
    if (n > 0) got = static_cast<size_t>(n);
  }

  stream.Append({reinterpret_cast<const char*>(buf), got});
  FrameCodec::Step step;
  bool framed = stream.Next(step, err);
  if (step.length) Log::Info("recv len:{0}", *step.length);
  if (step.cut > 0) Log::Info("recv data.len:{0}", step.cut);
  if (!framed) {
    if (step.length && step.cut == 0) Log::Err("recv len err:{0}", *step.length);
    why = Reason::Framing;
    return false;
  }
  uint32_t now = Now();
  if (step.frame) {
    lastRecvPktTime.store(now);
    jproto::PktData pkg;
    pkg.set_id(step.frame->type);
    pkg.set_data(std::move(step.frame->body));
    std::lock_guard<std::mutex> guard(recvPkgLockObj);
    recvMsgQueue.push_back(std::move(pkg));
    recvCount.store(recvMsgQueue.size());
  }
  if (now < lastRecvPktTime.load()) lastRecvPktTime.store(now);  // clock set back
  if (IsLoggedIn() && now - lastRecvPktTime.load() > HEART_TIME_OUT_TIME) {
    why = Reason::HeartTimeOut;
    err = "heart time out";
    return false;
  }
  return true;
}

void JConnecter::Send(const jproto::PktData& pkg) {
  // After a failure no thread writes again: do not let the queue grow for nothing.
  if (isError.load()) return;
  std::string framed = FrameCodec::Encode(pkg.id(), pkg.data());
  std::lock_guard<std::mutex> guard(sendLockObj);
  sendDataList.insert(sendDataList.end(), framed.begin(), framed.end());
}

void JConnecter::SendMsg(PKT_TYPE type, const google::protobuf::Message& msg) {
  Log::Info("Send pkg:{0} {1}", PktText::TypeName(type), PktText::ForLog(msg));
  jproto::PktData pkg;
  pkg.set_id(static_cast<int32_t>(type));
  pkg.set_data(msg.SerializeAsString());
  Send(pkg);
}

void JConnecter::Update() {
  if (recvCount.load() == 0) return;
  std::lock_guard<std::mutex> guard(recvPkgLockObj);
  // A handler may replace this connection: what is left of it then goes unread.
  while (!recvMsgQueue.empty() && !detached.load()) {
    jproto::PktData pkg = std::move(recvMsgQueue.front());
    recvMsgQueue.pop_front();
    recvCount.store(recvMsgQueue.size());
    auto type = static_cast<PKT_TYPE>(pkg.id());
    try {
      JMsg::instance().SendMsg(PKT_EVENT::RECV_PKT);
      const std::string& data = pkg.data();
      JMsg::instance().SendPktMsg(type, JMsg::Bytes(data.begin(), data.end()));
      Log::Info("recv:{0},{1}", PktText::TypeName(type), data.size());
    } catch (const std::exception& e) {
      Log::Err("deliver fail:{0}", e.what());
      return;  // this packet is lost; the rest are delivered next frame
    } catch (...) {
      Log::Err("deliver fail:{0}", "unknown exception");
      return;
    }
  }
}

void JConnecter::Destroy() {
  if (destroyed.exchange(true)) return;
  // A completion running right now finishes first; after this none touches the connector.
  if (attempt) {
    std::lock_guard<std::mutex> guard(attempt->lock);
    if (attempt->owner) {
      attempt->owner = nullptr;
      // Cut a lookup or connect in progress short, on the context thread (the only user of
      // the asio objects); its completion still queues the outcome (false).
      NetContext::instance().Post([a = attempt] {
        a->resolver.cancel();
        asio::error_code ignored;
        a->socket.close(ignored);
      });
    }
  }
  {
    std::lock_guard<std::mutex> guard(stopLock);
    stop = true;
  }
  stopSignal.notify_all();
  {
    // Let a write in progress end, so that the server never sees half a packet; no write
    // starts after this (the stop is seen under the same lock).
    std::unique_lock<std::mutex> guard(writeLock);
    writeDone.wait_for(guard, std::chrono::seconds(1), [this] { return !writing; });
  }
  OnError(Reason::Destroyed);
}

void JConnecter::SetFailText(std::string text) {
  std::lock_guard<std::mutex> guard(failLock);
  failText = std::move(text);
}

std::string JConnecter::FailText() const {
  std::lock_guard<std::mutex> guard(failLock);
  return failText;
}

void JConnecter::OnError(Reason why) {
  // Each part is tried on its own: a missing socket does not keep the threads running.
  int f = fd.load();
  if (f >= 0) ::shutdown(f, SHUT_RDWR);  // frees a thread blocked on the socket
  {
    std::lock_guard<std::mutex> guard(stopLock);
    stop = true;
  }
  stopSignal.notify_all();
  state_.store(State::Closed);
  if (isError.exchange(true)) return;
  reason_.store(why);
  std::lock_guard<std::mutex> guard(callbacks->lock);
  if (callbacks->attached && callbacks->error) callbacks->error();
}
