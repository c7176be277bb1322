// The yardstick for the shards' soak: bare 30 fps TCP streams over the same links, with no
// server of ours in between. `--serve IP` listens on IP (port 0; the port goes to the ready
// file) and writes a 2-byte frame every 1/30 s to every connection; `--to IP:PORT` opens
// --streams connections and prints, per minute, the spacing between reads that brought
// something (p99, p99.9, max, gaps over 100 ms) as bp_soak_shards does, and closed streams.
// soak-netns.sh --bare runs the server in the front's namespace and the streams in the bots'.
//
//   bp_soak_bare_stream --serve IP --ready-file FILE --seconds N
//   bp_soak_bare_stream --to IP:PORT [--streams 12] --seconds N
#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

namespace {

using Clock = std::chrono::steady_clock;

volatile std::sig_atomic_t gStop = 0;
void OnStop(int) { gStop = 1; }

sockaddr_in Address(const std::string& ip, uint16_t port) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(port);
  ::inet_pton(AF_INET, ip.c_str(), &a.sin_addr);
  return a;
}

int Serve(const std::string& ip, const std::string& readyFile, int seconds) {
  const int ls = ::socket(AF_INET, SOCK_STREAM, 0);
  sockaddr_in a = Address(ip, 0);
  if (::bind(ls, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0 || ::listen(ls, 64) != 0) {
    std::perror("bp_soak_bare_stream: listen");
    return 1;
  }
  socklen_t len = sizeof a;
  ::getsockname(ls, reinterpret_cast<sockaddr*>(&a), &len);
  {
    std::ofstream out(readyFile + ".tmp");
    out << ntohs(a.sin_port) << "\n";
  }
  std::rename((readyFile + ".tmp").c_str(), readyFile.c_str());
  std::vector<int> conns;
  const auto end = Clock::now() + std::chrono::seconds(seconds + 30);
  auto next = Clock::now();
  const uint8_t frame[2] = {0, 0};
  while (!gStop && Clock::now() < end) {
    next += std::chrono::microseconds(33333);
    for (int c : conns) ::send(c, frame, sizeof frame, MSG_NOSIGNAL | MSG_DONTWAIT);
    // New connections in the time left until the next frame.
    for (;;) {
      const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(next - Clock::now()).count();
      if (left <= 0) break;
      pollfd p{ls, POLLIN, 0};
      if (::poll(&p, 1, static_cast<int>(left)) > 0) {
        const int c = ::accept(ls, nullptr, nullptr);
        if (c < 0) continue;
        int one = 1;
        ::setsockopt(c, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        conns.push_back(c);
      }
    }
  }
  for (int c : conns) ::close(c);
  ::close(ls);
  return 0;
}

double Percentile(const std::vector<double>& sorted, double q) {
  return sorted.empty() ? 0 : sorted[std::min(sorted.size() - 1, static_cast<size_t>(sorted.size() * q))];
}

int Streams(const std::string& ip, uint16_t port, int streams, int seconds) {
  std::vector<int> fds;
  for (int i = 0; i < streams; ++i) {
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a = Address(ip, port);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0) {
      std::perror("bp_soak_bare_stream: connect");
      return 1;
    }
    fds.push_back(fd);
  }
  const auto start = Clock::now();
  auto minuteStart = start;
  std::vector<Clock::time_point> last(fds.size());
  std::vector<double> spacingsMs;
  long closed = 0;
  auto report = [&](bool end) {
    std::sort(spacingsMs.begin(), spacingsMs.end());
    const long gaps = std::count_if(spacingsMs.begin(), spacingsMs.end(), [](double ms) { return ms > 100; });
    std::printf(
        "%6.0f s: %zu streams, %ld closed, spacing p99 %.1f ms p99.9 %.1f ms max %.1f ms, %ld gaps > 100 ms of %zu%s\n",
        std::chrono::duration<double>(Clock::now() - start).count(), fds.size(), closed, Percentile(spacingsMs, 0.99),
        Percentile(spacingsMs, 0.999), spacingsMs.empty() ? 0 : spacingsMs.back(), gaps, spacingsMs.size(),
        end ? " (end)" : "");
    std::fflush(stdout);
    spacingsMs.clear();
  };
  std::vector<pollfd> p(fds.size());
  while (!gStop && Clock::now() - start < std::chrono::seconds(seconds)) {
    for (size_t i = 0; i < fds.size(); ++i) p[i] = {fds[i], POLLIN, 0};
    if (::poll(p.data(), p.size(), 1000) > 0) {
      const auto now = Clock::now();
      for (size_t i = 0; i < p.size(); ++i) {
        if (!(p[i].revents & (POLLIN | POLLHUP))) continue;
        uint8_t buf[4096];
        const ssize_t n = ::recv(fds[i], buf, sizeof buf, 0);
        if (n <= 0) {
          ++closed;
          ::close(fds[i]);
          fds[i] = -1;
          continue;
        }
        if (last[i] != Clock::time_point{})
          spacingsMs.push_back(std::chrono::duration<double, std::milli>(now - last[i]).count());
        last[i] = now;
      }
    }
    if (Clock::now() - minuteStart >= std::chrono::minutes(1)) {
      report(false);
      minuteStart = Clock::now();
    }
  }
  report(true);
  for (int fd : fds)
    if (fd >= 0) ::close(fd);
  return closed == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
  std::signal(SIGPIPE, SIG_IGN);
  struct sigaction stop {};
  stop.sa_handler = OnStop;
  sigaction(SIGINT, &stop, nullptr);
  sigaction(SIGTERM, &stop, nullptr);
  std::string serve, to, readyFile;
  int streams = 12, seconds = 600;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string a = argv[i];
    if (a == "--serve") serve = argv[i + 1];
    else if (a == "--to") to = argv[i + 1];
    else if (a == "--ready-file") readyFile = argv[i + 1];
    else if (a == "--streams") streams = std::atoi(argv[i + 1]);
    else if (a == "--seconds") seconds = std::atoi(argv[i + 1]);
  }
  if (!serve.empty() && !readyFile.empty()) return Serve(serve, readyFile, seconds);
  const auto colon = to.rfind(':');
  if (colon != std::string::npos && streams > 0)
    return Streams(to.substr(0, colon), static_cast<uint16_t>(std::atoi(to.c_str() + colon + 1)), streams, seconds);
  std::fprintf(stderr,
               "usage: bp_soak_bare_stream --serve IP --ready-file FILE --seconds N\n"
               "       bp_soak_bare_stream --to IP:PORT [--streams 12] --seconds N\n");
  return 2;
}
