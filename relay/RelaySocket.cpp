#include "relay/RelaySocket.h"

#include <cerrno>
#include <chrono>
#include <system_error>
#include <thread>

#include <asio/post.hpp>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/Log.h"
#include "base/ManagedThread.h"
#include "base/NetContext.h"
#include "base/ThreadMgr.h"
#include "bus/BusEvents.h"
#include "bus/JMsg.h"

namespace {

using asio::ip::tcp;

std::string ErrText(int err) { return std::generic_category().message(err); }

void Signal(int event) {
  if (event < 0) return;
  const uint64_t one = 1;
  while (::write(event, &one, sizeof one) < 0 && errno == EINTR) {}
}

void Drain(int event) {
  uint64_t count = 0;
  while (::read(event, &count, sizeof count) < 0 && errno == EINTR) {}
}

// Writes every byte (a blocking send may take several calls). MSG_NOSIGNAL: a peer's reset
// must not end the process with SIGPIPE.
bool WriteAll(int fd, const IRelaySocket::Bytes& data, std::string& err) {
  size_t done = 0;
  while (done < data.size()) {
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n < 0) {
      if (errno == EINTR) continue;
      err = ErrText(errno);
      return false;
    }
    done += static_cast<size_t>(n);
  }
  return true;
}

}  // namespace

RelaySocket::RelaySocket(std::string host, int port, Bytes authBytes, MainThreadPoster mainQueue,
                         std::function<void()> onArrival)
    : host(std::move(host)),
      port(port),
      authBytes(std::move(authBytes)),
      mainQueue(std::move(mainQueue)),
      onArrival(std::move(onArrival)),
      conn(std::make_shared<Connect>(NetContext::instance().Context())) {
  Log::Info("RelaySocket conn:{0}:{1}", this->host, this->port);
  // Non-blocking: a read only drains, a write never waits on a full counter.
  sendEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  stopEvent = ::eventfd(0, EFD_CLOEXEC | EFD_NONBLOCK);
  if (sendEvent < 0 || stopEvent < 0) {
    Log::Err("RelaySocket cannot connect to {0}:{1}: {2}", this->host, port, ErrText(errno));
    return;
  }
  asio::error_code ec;
  conn->socket.open(tcp::v4(), ec);
  if (!ec) conn->socket.set_option(tcp::no_delay(true), ec);
  if (ec || port <= 0 || port > 65535) {
    Log::Err("RelaySocket cannot connect to {0}:{1}: {2}", this->host, port, ec ? ec.message() : "bad port");
    return;
  }
  conn->owner = this;
  // From here on the resolver and the socket object belong to the network context thread.
  NetContext::instance().Post([c = conn, h = this->host, p = std::to_string(port)] {
    {
      std::lock_guard<std::mutex> guard(c->lock);
      if (!c->owner) return;  // destroyed before the attempt began
    }
    c->resolver.async_resolve(
        tcp::v4(), h, p, [c](const asio::error_code& e, const tcp::resolver::results_type& r) { OnResolved(c, e, r); });
  });
}

RelaySocket::~RelaySocket() {
  Destroy();
  if (sendEvent >= 0) ::close(sendEvent);
  if (stopEvent >= 0) ::close(stopEvent);
}

void RelaySocket::OnResolved(const std::shared_ptr<Connect>& c, const asio::error_code& ec,
                             const tcp::resolver::results_type& results) {
  std::lock_guard<std::mutex> guard(c->lock);
  if (!c->owner) return;  // destroyed: its cancel closes the socket
  if (ec || results.empty()) {
    // A failed connect is not the game's business: it simply never delivers bytes.
    Log::Info("RelaySocket connect failed:{0}", ec ? ec.message() : "no IPv4 address");
    return;
  }
  c->socket.async_connect(results.begin()->endpoint(), [c](const asio::error_code& e) { OnConnected(c, e); });
}

void RelaySocket::OnConnected(const std::shared_ptr<Connect>& c, const asio::error_code& ec) {
  std::lock_guard<std::mutex> guard(c->lock);
  if (!c->owner || ec) {
    if (c->owner) Log::Info("RelaySocket connect failed:{0}", ec.message());
    asio::error_code ignored;
    c->socket.close(ignored);
    return;
  }
  c->owner->Connected(c->socket);
}

void RelaySocket::Connected(tcp::socket& s) {
  asio::error_code e;
  int released = s.release(e);
  if (e) {
    Log::Err("RelaySocket connect failed:{0}", e.message());
    return;
  }
  fd = released;
  // asio left the descriptor non-blocking for its own use; the I/O threads block on it.
  int flags = ::fcntl(fd, F_GETFL);
  if (flags >= 0) ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK);
  int one = 1;
  ::setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);

  // The join block goes out in full before the send thread exists, so that it precedes any
  // action byte queued while connecting.
  std::string err;
  if (!WriteAll(fd, authBytes, err)) {
    Log::Err("socket recv err:{0}", err);
    Fail();
    return;
  }
  connected = true;
  Run();
}

void RelaySocket::Run() {
  sendTh = &ThreadMgr::instance().getThread([this] { Send(); });
  recvTh = &ThreadMgr::instance().getThread([this] { Recv(); });
  // Without both threads the connection carries nothing: report it like a lost connection,
  // which also makes a thread that did start end at its next pass.
  bool sendStarted = sendTh->Start();
  bool recvStarted = recvTh->Start();
  if (!sendStarted || !recvStarted) Fail();
}

bool RelaySocket::IsConnected() { return connected.load(); }

void RelaySocket::SendData(const Bytes& data) {
  // After a failure no thread will ever write again: do not let the queue grow for nothing.
  if (data.empty() || die || failureReported) return;
  {
    std::lock_guard<std::mutex> guard(sendDataLockObj);
    sendData.insert(sendData.end(), data.begin(), data.end());
  }
  Signal(sendEvent);
}

IRelaySocket::Bytes RelaySocket::RecvData() {
  Bytes out;
  bool reportNow = false;
  {
    std::lock_guard<std::mutex> guard(recvDataLockObj);
    out.swap(recvData);
    // The last bytes before a failure are handed over now; the failure may follow them.
    reportNow = failurePending;
    failurePending = false;
  }
  if (reportNow) ReportFailure();
  return out;
}

void RelaySocket::Fail() {
  die = true;
  connected = false;
  Signal(sendEvent);  // the send thread ends at once rather than sleeping on
  {
    std::lock_guard<std::mutex> guard(recvDataLockObj);
    if (!recvData.empty()) {
      failurePending = true;  // reported by the RecvData that takes them
      return;
    }
  }
  ReportFailure();
}

void RelaySocket::Send() {
  while (!die && !stop) {
    // Asleep until something is queued or the transport stops.
    pollfd p[2] = {{sendEvent, POLLIN, 0}, {stopEvent, POLLIN, 0}};
    int ready = ::poll(p, 2, -1);
    if (ready < 0 && errno != EINTR) {
      Log::Err("socket recv err:{0}", ErrText(errno));
      Fail();
      return;
    }
    if (stop || die) return;
    if (ready <= 0) continue;
    Drain(sendEvent);
    Bytes out;
    {
      std::lock_guard<std::mutex> guard(sendDataLockObj);
      if (sendData.empty()) continue;
      out.swap(sendData);
    }
    // Everything queued since the last write leaves in one write.
    std::string err;
    if (!WriteAll(fd, out, err)) {
      if (stop) return;  // Destroy shut the socket down: not a failure
      Log::Err("socket recv err:{0}", err);
      Fail();
      return;
    }
  }
}

void RelaySocket::Recv() {
  uint8_t buf[128];
  while (!stop) {
    // Wait for readability rather than for available bytes, so that an orderly close (a
    // read of 0) is seen at once; the stop descriptor ends the wait for Destroy.
    pollfd p[2] = {{fd, POLLIN, 0}, {stopEvent, POLLIN, 0}};
    int ready = ::poll(p, 2, -1);
    if (stop) return;
    if (ready == 0 || (ready < 0 && errno == EINTR)) continue;
    ssize_t n = ready < 0 ? -1 : ::recv(fd, buf, sizeof buf, 0);
    if (n > 0) {
      bool overflow = false;
      {
        std::lock_guard<std::mutex> guard(recvDataLockObj);
        overflow = recvData.size() + static_cast<size_t>(n) > kMaxBacklog;
        if (overflow) {
          // Nobody takes what arrives, or the relay floods: a failure, and what is waiting
          // is no match any more.
          recvData.clear();
          recvData.shrink_to_fit();
        } else {
          recvData.insert(recvData.end(), buf, buf + n);
        }
      }
      if (!overflow) {
        if (onArrival) onArrival();
        continue;
      }
      Log::Err("relay: more than {0} bytes received and not taken; the connection is taken as failed", kMaxBacklog);
      Fail();
      return;
    }
    if (stop) return;
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) Log::Err("socket recv err:{0}", ErrText(errno));
    // Closed by the relay, or broken: either way nothing more will come. The descriptor stays
    // open until Destroy, so that the send thread never writes to a reused number.
    Fail();
    return;
  }
}

void RelaySocket::ReportFailure() {
  if (failureReported.exchange(true)) return;
  if (!mainQueue) {
    Log::Err("RelaySocket: no main-thread queue for {0}", "RELAY_SOCKET_ERR");
    return;
  }
  mainQueue([] { JMsg::instance().SendMsg(SOCKET_EVENT::RELAY_SOCKET_ERR); });
}

void RelaySocket::Destroy() {
  if (destroyed.exchange(true)) return;
  {
    // Waits for a completion handler that is using this transport right now; after this no
    // handler will touch it again.
    std::lock_guard<std::mutex> guard(conn->lock);
    conn->owner = nullptr;
  }
  // Cut a resolve or connect in progress short, on the context thread (the only user of the
  // asio objects); the attempt lives on with the handlers that hold it.
  NetContext::instance().Post([c = conn] {
    asio::error_code ignored;
    c->resolver.cancel();
    c->socket.close(ignored);
  });
  stop = true;
  // Wakes both threads from their poll; the shutdown releases a thread blocked in a write.
  Signal(stopEvent);
  if (fd >= 0) ::shutdown(fd, SHUT_RDWR);
  if (sendTh) sendTh->Join();
  if (recvTh) recvTh->Join();
  if (fd >= 0) ::close(fd);
  fd = -1;
  connected = false;
}
