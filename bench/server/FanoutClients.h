#pragma once
// The relay benchmarks' players: plain loopback sockets that send their join block, then read
// frames (after the slot byte) and send an action byte every 100 ms (a tenth of them every
// 10 ms), dealt to a few reader threads so that reading them is not what the figures measure. Each reader keeps the
// spacing between one client's consecutive frames while recording; two frames read in one go count as a spacing of 0.
// Reader threads may be pinned to cores, away from the relay's.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <ctime>
#include <stdexcept>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <pthread.h>
#include <sched.h>
#include <sys/epoll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include "net/wire/JoinBlock.h"
#include "net/wire/proto/RoomDataType.pb.h"

class FanoutClients {
 public:
  using Clock = std::chrono::steady_clock;
  static constexpr auto kSendEvery = std::chrono::milliseconds(100);
  static constexpr int kSendSlices = 10;

  // `cores`: reader i runs on cores[i % size] (empty: wherever the system puts it).
  explicit FanoutClients(size_t readers, std::vector<int> cores = {}) : cores_(std::move(cores)), readers_(readers) {
    RaiseDescriptorLimit();
    for (auto& r : readers_) r.epfd = epoll_create1(EPOLL_CLOEXEC);
  }
  ~FanoutClients() {
    for (auto& r : readers_) {
      for (auto& c : r.clients) ::close(c.fd);
      ::close(r.epfd);
    }
  }
  FanoutClients(const FanoutClients&) = delete;
  FanoutClients& operator=(const FanoutClients&) = delete;

  // Dials `port` and sends the join block of every slot in `answer` (frames of `players` bytes).
  void Join(uint16_t port, const jproto::JoinResponseOperate& answer, int players) {
    for (const auto& d : answer.datas()) {
      Client c;
      c.frameSize = players;
      c.fd = ::socket(AF_INET, SOCK_STREAM, 0);
      int one = 1;
      setsockopt(c.fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
      sockaddr_in addr{};
      addr.sin_family = AF_INET;
      addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
      addr.sin_port = htons(port);
      if (::connect(c.fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(c.fd);
        throw std::runtime_error("connect failed");
      }
      const auto block = JoinBlock::Build(d.token(), d.roomuid());
      ::send(c.fd, block.data(), block.size(), MSG_NOSIGNAL);
      Reader& r = readers_[next_++ % readers_.size()];
      epoll_event ev{};
      ev.events = EPOLLIN;
      ev.data.u64 = r.clients.size();
      epoll_ctl(r.epfd, EPOLL_CTL_ADD, c.fd, &ev);
      r.clients.push_back(c);
    }
  }

  // Every reader reads its clients until `until`; spacing samples are kept only while `record`.
  void Pump(Clock::time_point until, bool record) {
    std::vector<std::thread> threads;
    for (size_t i = 0; i < readers_.size(); ++i) {
      threads.emplace_back([this, i, until, record] {
        if (!cores_.empty()) PinTo(cores_[i % cores_.size()]);
        const double cpu0 = ThreadCpuSeconds(pthread_self());
        readers_[i].Pump(until, record);
        if (record) readers_[i].cpuSeconds += ThreadCpuSeconds(pthread_self()) - cpu0;
      });
    }
    for (auto& t : threads) t.join();
  }
  // Pumps until every client has had a frame (false after `limit`), then for `warmUp`.
  bool Start(std::chrono::milliseconds limit, std::chrono::milliseconds warmUp) {
    const auto end = Clock::now() + limit;
    while (!AllHaveFrames() && Clock::now() < end) Pump(Clock::now() + std::chrono::milliseconds(50), false);
    if (!AllHaveFrames()) return false;
    Pump(Clock::now() + warmUp, false);
    return true;
  }

  bool AllHaveFrames() const {
    for (const auto& r : readers_) {
      for (const auto& c : r.clients) {
        if (c.frames == 0) return false;
      }
    }
    return true;
  }
  int64_t Delivered() const {
    int64_t n = 0;
    for (const auto& r : readers_) n += r.delivered;
    return n;
  }
  // The busiest reader's CPU time while recording (s): near the window's length, the readers
  // and not the relay set the figures.
  double ReaderCpuMaxSeconds() const {
    double m = 0;
    for (const auto& r : readers_) m = std::max(m, r.cpuSeconds);
    return m;
  }
  std::vector<double> Spacing() const {
    std::vector<double> all;
    for (const auto& r : readers_) all.insert(all.end(), r.spacingMs.begin(), r.spacingMs.end());
    return all;
  }

  static double Percentile(std::vector<double>& v, double q) {
    if (v.empty()) return 0;
    const size_t k = std::min(v.size() - 1, static_cast<size_t>(q * static_cast<double>(v.size())));
    std::nth_element(v.begin(), v.begin() + static_cast<std::ptrdiff_t>(k), v.end());
    return v[k];
  }
  static double ThreadCpuSeconds(pthread_t th) {
    clockid_t id;
    if (pthread_getcpuclockid(th, &id) != 0) return 0;
    timespec ts{};
    clock_gettime(id, &ts);
    return static_cast<double>(ts.tv_sec) + static_cast<double>(ts.tv_nsec) * 1e-9;
  }
  // Pins the calling thread to one core.
  static void PinTo(int core) {
    cpu_set_t set;
    CPU_ZERO(&set);
    CPU_SET(core, &set);
    pthread_setaffinity_np(pthread_self(), sizeof set, &set);
  }
  static int64_t SteadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now().time_since_epoch()).count();
  }

 private:
  struct Client {
    int fd = -1;
    int frameSize = 0;
    bool gotSlot = false;
    size_t partial = 0;  // bytes of the frame in progress
    int64_t frames = 0;
    Clock::time_point lastFrame{};
  };

  struct Reader {
    int epfd = -1;
    std::vector<Client> clients;
    Clock::time_point nextSend{};
    int sendCount = 0;
    int64_t delivered = 0;
    double cpuSeconds = 0;
    std::vector<double> spacingMs;

    void Pump(Clock::time_point until, bool record) {
      std::vector<epoll_event> evs(1024);
      std::vector<uint8_t> buf(65536);
      while (Clock::now() < until) {
        // A tenth of the clients every tenth of the period: one burst of a thousand sends
        // would keep the reader from reading for milliseconds, and show in the spacing.
        if (Clock::now() >= nextSend && !clients.empty()) {
          nextSend = Clock::now() + kSendEvery / kSendSlices;
          const uint8_t action = static_cast<uint8_t>((sendCount / kSendSlices) & 0x1f);
          const size_t slice = static_cast<size_t>(sendCount++ % kSendSlices);
          const size_t per = (clients.size() + kSendSlices - 1) / kSendSlices;
          for (size_t k = slice * per; k < std::min(clients.size(), (slice + 1) * per); ++k)
            ::send(clients[k].fd, &action, 1, MSG_NOSIGNAL | MSG_DONTWAIT);
        }
        const int n = epoll_wait(epfd, evs.data(), static_cast<int>(evs.size()), 5);
        const auto now = Clock::now();
        for (int i = 0; i < n; ++i) {
          Client& c = clients[evs[static_cast<size_t>(i)].data.u64];
          const ssize_t got = ::recv(c.fd, buf.data(), buf.size(), MSG_DONTWAIT);
          if (got <= 0) continue;
          size_t bytes = static_cast<size_t>(got);
          if (!c.gotSlot) {
            c.gotSlot = true;
            --bytes;
          }
          c.partial += bytes;
          while (c.partial >= static_cast<size_t>(c.frameSize)) {
            c.partial -= static_cast<size_t>(c.frameSize);
            if (record) {
              ++delivered;
              if (c.frames > 0) {
                spacingMs.push_back(std::chrono::duration<double, std::milli>(now - c.lastFrame).count());
              }
            }
            ++c.frames;
            c.lastFrame = now;
          }
        }
      }
    }
  };

  static void RaiseDescriptorLimit() {
    rlimit r{};
    if (getrlimit(RLIMIT_NOFILE, &r) == 0 && r.rlim_cur < r.rlim_max) {
      r.rlim_cur = r.rlim_max;
      setrlimit(RLIMIT_NOFILE, &r);
    }
  }

  const std::vector<int> cores_;
  std::vector<Reader> readers_;
  size_t next_ = 0;
};
