#pragma once
// A small HTTP/1.1 server for the client's address lookup and version check (/update), the
// report address and reports (/report), and three short pages (/, /web, /pay). One request
// per connection, answered with Connection: close; UTF-8 plain text. Lobby context.

#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>

#include <asio/io_context.hpp>
#include <asio/ip/tcp.hpp>

#include "server/common/LimitedAcceptor.h"
#include "server/common/ServerConfig.h"

class ReportStore;

class HttpServer {
 public:
  struct Status {
    int loggedIn = 0;
    int rooms = 0;
    int queued = 0;
  };

  HttpServer(asio::io_context& ctx, const std::string& bind, const HttpSettings& settings, ReportStore& reports,
             std::function<Status()> status, std::function<int64_t()> nowMs, std::function<int64_t()> unixTime);
  ~HttpServer();
  // Pages a role adds (health, the front's status): asked first for every GET; nullopt: not one.
  struct Page {
    int code = 200;
    std::string body;
    std::string contentType = "text/plain; charset=utf-8";
  };
  void SetExtraPages(std::function<std::optional<Page>(const std::string& path)> pages) { pages_ = std::move(pages); }
  uint16_t Listen();
  void Stop();

 private:
  class Exchange;
  friend class Exchange;
  void Closed(uint64_t id, const asio::ip::address& remote);
  // True when `remote` may send another report now (and counts it).
  bool TakeReportSlot(const asio::ip::address& remote);

  asio::io_context& ctx_;
  std::string bind_;
  HttpSettings s_;
  ReportStore& reports_;
  std::function<Status()> status_;
  std::function<std::optional<Page>(const std::string&)> pages_;
  std::function<int64_t()> nowMs_;
  std::function<int64_t()> unixTime_;
  LimitedAcceptor acceptor_;
  uint16_t port_ = 0;
  std::map<uint64_t, std::shared_ptr<Exchange>> open_;
  std::map<asio::ip::address, std::deque<int64_t>> reportTimes_;
  uint64_t nextId_ = 1;
  bool stopped_ = false;
};
