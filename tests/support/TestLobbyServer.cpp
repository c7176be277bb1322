/*
 * Runs a small TCP server on one background thread while the test watches and steers it from
 * another. The loop in Serve polls the sockets, appends what arrives to the connection's record
 * under the lock, then wakes waiting calls and hands new packets to the handler with the lock
 * released. The query methods read those records under the same lock. A byte in the wake pipe ends
 * a poll early when the set of sockets changes or the server stops. Connections are never taken
 * off the list, so a connection number keeps its meaning until destruction.
 */
#include "tests/support/TestLobbyServer.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "tests/support/ListenOnLoopback.h"

TestLobbyServer::TestLobbyServer(Handler h) : handler(std::move(h)) {
  listenFd = ListenOnLoopback(&port);
  // Both ends are non-blocking, so draining the pipe stops when it is empty. Without a pipe the
  // loop still looks at its flags after each 20 ms poll limit.
  if (::pipe2(wakeFds, O_CLOEXEC | O_NONBLOCK) != 0) wakeFds[0] = wakeFds[1] = -1;
  // Started last, because Serve reads the listener and the pipe at once.
  th = std::thread([this] { Serve(); });
}

TestLobbyServer::~TestLobbyServer() {
  // The flag goes up before the wake byte, so the woken loop sees it. Descriptors are closed after
  // the join, when nothing polls them and the list needs no lock.
  stop = true;
  if (wakeFds[1] >= 0) (void)!::write(wakeFds[1], "x", 1);
  th.join();
  for (auto& c : conns) {
    if (c.fd >= 0) ::close(c.fd);
  }
  if (listenFd >= 0) ::close(listenFd);
  for (int fd : wakeFds) {
    if (fd >= 0) ::close(fd);
  }
}

int TestLobbyServer::ClosedPort() {
  int p = 0;
  int fd = ListenOnLoopback(&p);
  ::close(fd);
  return p;
}

// The predicate runs with the lock held, so it reads conns directly; calling Received or another
// locking method from it would deadlock. At the limit the result is what the predicate says then.
bool TestLobbyServer::WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit) {
  std::unique_lock<std::mutex> guard(lock);
  return changed.wait_for(guard, limit, done);
}

int TestLobbyServer::Connections() {
  std::lock_guard<std::mutex> guard(lock);
  return static_cast<int>(conns.size());
}

bool TestLobbyServer::WaitForConnections(int count, std::chrono::milliseconds limit) {
  return WaitFor([&] { return static_cast<int>(conns.size()) >= count; }, limit);
}

TestLobbyServer::Bytes TestLobbyServer::Received(int conn) {
  std::lock_guard<std::mutex> guard(lock);
  if (conn < 0 || conn >= static_cast<int>(conns.size())) return {};
  return conns[conn].received;
}

std::vector<jproto::PktData> TestLobbyServer::Packets(int conn) { return Decode(Received(conn)); }

bool TestLobbyServer::WaitForPackets(int conn, size_t count, std::chrono::milliseconds limit) {
  return WaitFor([&] { return conn < static_cast<int>(conns.size()) && Decode(conns[conn].received).size() >= count; },
                 limit);
}

bool TestLobbyServer::ClientClosed(int conn) {
  std::lock_guard<std::mutex> guard(lock);
  return conn < static_cast<int>(conns.size()) && conns[conn].clientClosed;
}

bool TestLobbyServer::WaitForClientClose(int conn, std::chrono::milliseconds limit) {
  return WaitFor([&] { return conn < static_cast<int>(conns.size()) && conns[conn].clientClosed; }, limit);
}

void TestLobbyServer::Write(int conn, const Bytes& data) {
  // A client counts as connected once the handshake is done, which can be before this
  // server's thread has accepted it: a write to it waits for the accept.
  WaitForConnections(conn + 1);
  int fd;
  {
    std::lock_guard<std::mutex> guard(lock);
    // A negative number passes the wait at once and is turned away here, as is a connection that
    // did not arrive in time.
    if (conn < 0 || conn >= static_cast<int>(conns.size())) return;
    fd = conns[conn].fd;
  }
  size_t done = 0;
  while (fd >= 0 && done < data.size()) {
    // send may take only part of the data, hence the loop. MSG_NOSIGNAL turns a write to a closed
    // client into an error instead of a SIGPIPE that could end the test program.
    ssize_t n = ::send(fd, data.data() + done, data.size() - done, MSG_NOSIGNAL);
    if (n <= 0) return;
    done += static_cast<size_t>(n);
  }
}

void TestLobbyServer::SendPacket(int conn, int32_t id, const std::string& body) { Write(conn, Frame(id, body)); }

void TestLobbyServer::Close(int conn) {
  std::lock_guard<std::mutex> guard(lock);
  if (conn < 0 || conn >= static_cast<int>(conns.size()) || conns[conn].fd < 0) return;
  // The descriptor stays open until the server thread is done with it; the client sees the
  // end of the stream at once.
  ::shutdown(conns[conn].fd, SHUT_RDWR);
}

void TestLobbyServer::Reset(int conn) {
  std::lock_guard<std::mutex> guard(lock);
  if (conn < 0 || conn >= static_cast<int>(conns.size()) || conns[conn].fd < 0) return;
  // Lingering switched on with zero seconds makes the close drop unsent data and send RST.
  linger hard{1, 0};
  ::setsockopt(conns[conn].fd, SOL_SOCKET, SO_LINGER, &hard, sizeof hard);
  // A reset needs the close itself; the server thread is told through the wake pipe, and
  // it polls only what the list holds, so the number is never polled after this.
  ::close(conns[conn].fd);
  conns[conn].fd = -1;
  if (wakeFds[1] >= 0) (void)!::write(wakeFds[1], "x", 1);
}

void TestLobbyServer::StopListening() {
  std::lock_guard<std::mutex> guard(lock);
  if (listenFd >= 0) ::close(listenFd);
  listenFd = -1;
  if (wakeFds[1] >= 0) (void)!::write(wakeFds[1], "x", 1);
}

TestLobbyServer::Bytes TestLobbyServer::Frame(int32_t id, const std::string& body) {
  jproto::PktData pkt;
  pkt.set_id(id);
  pkt.set_data(body);
  std::string enc = pkt.SerializeAsString();
  auto n = static_cast<uint32_t>(enc.size());
  // The length takes four bytes, lowest first: an envelope of 300 bytes starts with 44, 1, 0, 0,
  // since 300 = 1 * 256 + 44.
  Bytes out{static_cast<uint8_t>(n), static_cast<uint8_t>(n >> 8), static_cast<uint8_t>(n >> 16),
            static_cast<uint8_t>(n >> 24)};
  out.insert(out.end(), enc.begin(), enc.end());
  return out;
}

std::vector<jproto::PktData> TestLobbyServer::Decode(const Bytes& stream) {
  std::vector<jproto::PktData> out;
  size_t at = 0;
  while (stream.size() - at >= 4) {
    int32_t n =
        static_cast<int32_t>(static_cast<uint32_t>(stream[at]) | static_cast<uint32_t>(stream[at + 1]) << 8 |
                             static_cast<uint32_t>(stream[at + 2]) << 16 | static_cast<uint32_t>(stream[at + 3]) << 24);
    // A negative length would turn huge as size_t, so it is tested first. A frame whose tail has
    // not arrived also ends the loop; a later call on the longer stream decodes it.
    if (n < 0 || stream.size() - at - 4 < static_cast<size_t>(n)) break;
    jproto::PktData pkt;
    if (!pkt.ParseFromArray(stream.data() + at + 4, n)) break;
    out.push_back(std::move(pkt));
    at += 4 + static_cast<size_t>(n);
  }
  return out;
}

void TestLobbyServer::Serve() {
  std::vector<size_t> handled;  // packets handed to the handler, per connection
  while (!stop) {
    std::vector<pollfd> fds;
    std::vector<int> which;  // connection index per entry; -1 listener, -2 wake pipe
    {
      std::lock_guard<std::mutex> guard(lock);
      if (wakeFds[0] >= 0) {
        fds.push_back({wakeFds[0], POLLIN, 0});
        which.push_back(-2);
      }
      if (listenFd >= 0) {
        fds.push_back({listenFd, POLLIN, 0});
        which.push_back(-1);
      }
      if (!silent) {
        for (size_t i = 0; i < conns.size(); ++i) {
          // A closed connection stays readable, so polling it again would make the loop spin.
          if (conns[i].fd >= 0 && !conns[i].clientClosed) {
            fds.push_back({conns[i].fd, POLLIN, 0});
            which.push_back(static_cast<int>(i));
          }
        }
      }
    }
    if (::poll(fds.data(), fds.size(), 20) <= 0) continue;

    std::vector<std::pair<int, jproto::PktData>> toHandle;
    {
      std::lock_guard<std::mutex> guard(lock);
      for (size_t k = 0; k < fds.size(); ++k) {
        if (fds[k].revents == 0) continue;
        int w = which[k];
        if (w == -2) {
          char drain[64];
          while (::read(wakeFds[0], drain, sizeof drain) > 0) {}
        } else if (w == -1) {
          // StopListening may have closed the listener between the poll and this lock.
          if (listenFd < 0) continue;
          int fd = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
          if (fd >= 0) {
            conns.push_back(Conn{fd, {}, false});
            handled.push_back(0);
          }
        } else {
          Conn& c = conns[w];
          if (c.fd < 0 || c.fd != fds[k].fd) continue;  // reset meanwhile
          uint8_t buf[65536];
          ssize_t n = ::recv(c.fd, buf, sizeof buf, 0);
          if (n <= 0) {
            c.clientClosed = true;
          } else {
            c.received.insert(c.received.end(), buf, buf + n);
            if (handler) {
              std::vector<jproto::PktData> all = Decode(c.received);
              // The whole record is decoded again, and packets already handed over are skipped by
              // count. If two and a half frames arrive, packets 0 and 1 are queued; when the rest
              // comes, only packet 2 is.
              for (size_t i = handled[w]; i < all.size(); ++i) toHandle.emplace_back(w, std::move(all[i]));
              handled[w] = all.size();
            }
          }
        }
      }
    }
    changed.notify_all();
    // The lock is free here because a handler may call Write, Close or Received, which take it.
    for (auto& [conn, pkt] : toHandle) handler(*this, conn, pkt);
  }
}
