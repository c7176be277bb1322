/*
 * Measures an echo round trip as a chain of asynchronous steps on the network context: resolve to
 * IPv4, connect, then a one-byte read and a one-byte write pending together. Every handler holds
 * the shared Probe, so it lives until its last pending operation has completed. Success, failure
 * and time-out all end in Close.
 */
#include "net/PingProbe.h"

#include <chrono>
#include <cstdint>
#include <memory>

#include <asio/connect.hpp>
#include <asio/ip/tcp.hpp>
#include <asio/read.hpp>
#include <asio/steady_timer.hpp>
#include <asio/write.hpp>

#include "base/NetContext.h"
#include "engine/platform/Stopwatch.h"

namespace {

using asio::ip::tcp;

// Everything of one probe; used on the network context thread only.
struct Probe {
  explicit Probe(asio::io_context& io) : resolver(io), socket(io), timer(io) {}

  // Cancelling does not recall a completion that is already queued, which may still arrive without
  // an error. The I/O handlers therefore test `closed` before going on, and the timer's handler
  // may call this a second time without effect.
  void Close() {
    if (closed) return;
    closed = true;
    asio::error_code ignored;
    timer.cancel();
    resolver.cancel();
    socket.close(ignored);
  }

  tcp::resolver resolver;
  tcp::socket socket;
  asio::steady_timer timer;
  Stopwatch watch;
  PingProbe::Callback callback;
  // Members rather than locals because asio does not copy buffers: both bytes must outlive the
  // pending read and write.
  uint8_t out = 0;
  uint8_t in = 0;
  bool closed = false;
};

void OnConnected(const std::shared_ptr<Probe>& p) {
  asio::error_code ec;
  p->socket.set_option(tcp::no_delay(true), ec);
  asio::async_read(p->socket, asio::buffer(&p->in, 1), [p](const asio::error_code& e, size_t) {
    if (p->closed) return;
    if (e) {
      p->Close();
      return;
    }
    float ms = -1.0f;
    if (p->watch.IsRunning()) {
      p->watch.Stop();
      ms = static_cast<float>(p->watch.ElapsedMilliseconds());
    }
    p->Close();
    if (p->callback) p->callback(ms);
  });
  asio::async_write(p->socket, asio::buffer(&p->out, 1), [p](const asio::error_code& e, size_t) {
    if (p->closed) return;
    if (e) {
      p->Close();
      return;
    }
    p->watch.Start();
  });
}

}  // namespace

void PingProbe::Start(const std::string& addr, int port, Callback callback) {
  // Port 0 or 65536 returns here, and the callback is never called.
  if (port <= 0 || port > 65535) return;
  auto p = std::make_shared<Probe>(NetContext::instance().Context());
  p->callback = std::move(callback);
  NetContext::instance().Post([p, addr, service = std::to_string(port)] {
    p->timer.expires_after(std::chrono::milliseconds(kLimitMs));
    p->timer.async_wait([p](const asio::error_code& e) {
      // Close cancels the timer, which completes this wait with an error; only a real expiry
      // closes the probe.
      if (!e) p->Close();
    });
    p->resolver.async_resolve(
        tcp::v4(), addr, service, [p](const asio::error_code& e, const tcp::resolver::results_type& results) {
          if (p->closed) return;
          if (e || results.empty()) {
            p->Close();
            return;
          }
          asio::async_connect(p->socket, results, [p](const asio::error_code& ce, const tcp::endpoint&) {
            if (p->closed) return;
            if (ce) {
              p->Close();
              return;
            }
            OnConnected(p);
          });
        });
  });
}
