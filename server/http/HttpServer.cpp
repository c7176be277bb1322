#include "server/http/HttpServer.h"

#include <asio/steady_timer.hpp>
#include <asio/write.hpp>
#include <fmt/format.h>

#include "base/Log.h"
#include "server/common/ServerConnection.h"
#include "server/http/HttpRequestParser.h"
#include "server/http/ReportStore.h"

namespace {

constexpr const char* kComp = "http";

const char* StatusText(int code) {
  switch (code) {
    case 100: return "Continue";
    case 200: return "OK";
    case 400: return "Bad Request";
    case 404: return "Not Found";
    case 405: return "Method Not Allowed";
    case 408: return "Request Timeout";
    case 411: return "Length Required";
    case 413: return "Content Too Large";
    case 429: return "Too Many Requests";
    case 431: return "Request Header Fields Too Large";
    case 500: return "Internal Server Error";
    case 503: return "Service Unavailable";
    case 505: return "HTTP Version Not Supported";
  }
  return "Error";
}

// The address as a client types it: IPv4-mapped addresses as plain IPv4, IPv6 in brackets
// inside a URL.
std::string HostText(asio::ip::address a, bool forUrl) {
  if (a.is_v6() && a.to_v6().is_v4_mapped()) a = asio::ip::make_address_v4(asio::ip::v4_mapped, a.to_v6());
  if (a.is_v6() && forUrl) return "[" + a.to_string() + "]";
  return a.to_string();
}

}  // namespace

class HttpServer::Exchange : public ServerConnection, public std::enable_shared_from_this<Exchange> {
 public:
  Exchange(HttpServer& owner, uint64_t id, asio::ip::tcp::socket socket, asio::ip::address remote)
      : ServerConnection(id, std::move(socket), std::move(remote)),
        owner_(owner),
        timer_(owner.ctx_),
        parser_(static_cast<size_t>(owner.s_.maxHead)) {
    asio::error_code ec;
    local_ = socket_.local_endpoint(ec).address();
  }

  void Start() {
    timer_.expires_after(std::chrono::milliseconds(owner_.s_.headTimeoutMs));
    timer_.async_wait([self = shared_from_this()](const asio::error_code& ec) {
      if (ec || self->closed_ || self->answered_) return;
      self->Answer(408, "request not complete in time\n", "slow request");
    });
    ReadHead();
  }

  bool Answered() const { return answered_; }

  void Close(const std::string& reason, Log::Level level = Log::Level::Log) {
    if (!CloseSocket(kComp, reason, level)) return;
    timer_.cancel();
    owner_.Closed(id_, remote_);
  }

 private:
  void ReadHead() {
    socket_.async_read_some(asio::buffer(buf_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
      if (self->closed_ || self->answered_) return;
      if (ec) return self->Close("closed before a whole request");
      auto st = self->parser_.Feed(self->buf_, n);
      if (st == HttpRequestParser::State::NeedMore) return self->ReadHead();
      if (st == HttpRequestParser::State::Error)
        return self->Answer(self->parser_.ErrorStatus(), self->parser_.ErrorReason() + "\n",
                            self->parser_.ErrorReason());
      self->Route();
    });
  }

  void Route() {
    const std::string& path = parser_.Path();
    const std::string& method = parser_.Method();
    if (method == "GET" && owner_.pages_) {
      if (auto page = owner_.pages_(path)) return Answer(page->code, page->body, "", page->contentType);
    }
    const bool known = path == "/update" || path == "/report" || path == "/" || path == "/web" || path == "/pay";
    if (!known) return Answer(404, "not found\n", "no such page");
    if (method == "POST" && path == "/report") return StartReport();
    if (method != "GET") return Answer(405, "method not allowed\n", "method " + Log::Quote(method));
    const HttpSettings& s = owner_.s_;
    const std::string self = fmt::format("http://{}:{}", HostText(local_, true), owner_.port_);
    if (path == "/update") {
      // Line feeds alone: a carriage return would end up in every value the client reads.
      std::string svr = s.svr.empty() ? HostText(local_, false) : s.svr;
      std::string url = s.updateUrl.empty() ? self + "/" : s.updateUrl;
      return Answer(200, fmt::format("ver:{}\ninfo:发现新版本，请更新。\nurl:{}\nsvr:{}\n", s.clientVersion, url, svr),
                    "");
    }
    if (path == "/report") return Answer(200, self + "/report\n", "");
    Status st = owner_.status_();
    if (path == "/pay") return Answer(200, "本服务器是本地参考服务器，不收取任何费用，也没有付款页面。\n", "");
    std::string page =
        fmt::format("Boxparty 参考服务器\n在线玩家：{}\n等待中：{}\n进行中的房间：{}\n本服务器地址：{}\n", st.loggedIn,
                    st.queued, st.rooms, HostText(local_, false));
    return Answer(200, page, "");
  }

  void StartReport() {
    if (parser_.Chunked() || !parser_.ContentLength())
      return Answer(411, "length required\n", "report without a length");
    const int64_t len = *parser_.ContentLength();
    if (len > owner_.s_.maxBody) return Answer(413, "report too large\n", fmt::format("report of {} bytes", len));
    if (!owner_.TakeReportSlot(remote_)) return Answer(429, "too many reports\n", "report rate limit");
    body_ = parser_.Rest();
    if (static_cast<int64_t>(body_.size()) > len) body_.resize(static_cast<size_t>(len));
    want_ = static_cast<size_t>(len);
    if (parser_.ExpectContinue() && body_.size() < want_) {
      continue_ = "HTTP/1.1 100 Continue\r\n\r\n";
      asio::async_write(socket_, asio::buffer(continue_),
                        [self = shared_from_this()](const asio::error_code& ec, size_t) {
                          if (self->closed_ || self->answered_) return;
                          if (ec) return self->Close("write failed");
                          self->ReadBody();
                        });
      return;
    }
    ReadBody();
  }

  void ReadBody() {
    if (body_.size() >= want_) return StoreReport();
    socket_.async_read_some(asio::buffer(buf_), [self = shared_from_this()](const asio::error_code& ec, size_t n) {
      if (self->closed_ || self->answered_) return;
      if (ec) return self->Close("closed before the whole report");
      self->body_.append(self->buf_, std::min(n, self->want_ - self->body_.size()));
      self->ReadBody();
    });
  }

  void StoreReport() {
    auto fields = HttpRequestParser::ParseForm(body_);
    auto r = owner_.reports_.Append(owner_.unixTime_(), remote_.to_string(), fields);
    if (r == ReportStore::Result::Stored) {
      auto usr = fields.find("usr");
      Log::InfoAt(kComp, id_, "report stored from {} (claims user {})", remote_.to_string(),
                  usr == fields.end() ? std::string("none") : Log::Quote(usr->second));
      return Answer(200, "ok\n", "");
    }
    return Answer(r == ReportStore::Result::Full ? 503 : 500, "report not stored\n", "report not stored");
  }

  void Answer(int code, const std::string& body, const std::string& why,
              const std::string& contentType = "text/plain; charset=utf-8") {
    if (answered_ || closed_) return;
    answered_ = true;
    if (code >= 400) Log::InfoAt(kComp, id_, "{} from {}: {}", code, remote_.to_string(), why);
    else
      Log::InfoAt(kComp, id_, "{} {} from {}: {}", Log::Quote(parser_.Method()), Log::Quote(parser_.Path()),
                  remote_.to_string(), code);
    out_ = fmt::format("HTTP/1.1 {} {}\r\nContent-Type: {}\r\nContent-Length: {}\r\nConnection: close\r\n\r\n{}", code,
                       StatusText(code), contentType, body.size(), body);
    asio::async_write(socket_, asio::buffer(out_),
                      [self = shared_from_this()](const asio::error_code&, size_t) { self->Close("answered"); });
  }

  HttpServer& owner_;
  asio::ip::address local_;
  asio::steady_timer timer_;
  HttpRequestParser parser_;
  char buf_[4096];
  std::string body_, out_, continue_;
  size_t want_ = 0;
  bool answered_ = false;
};

HttpServer::HttpServer(asio::io_context& ctx, const std::string& bind, const HttpSettings& settings,
                       ReportStore& reports, std::function<Status()> status, std::function<int64_t()> nowMs,
                       std::function<int64_t()> unixTime)
    : ctx_(ctx),
      bind_(bind),
      s_(settings),
      reports_(reports),
      status_(std::move(status)),
      nowMs_(std::move(nowMs)),
      unixTime_(std::move(unixTime)),
      acceptor_(ctx, kComp, settings.maxConnections, settings.maxPerAddress, nowMs_) {}

HttpServer::~HttpServer() = default;

uint16_t HttpServer::Listen() {
  // A full port makes way by its oldest exchange still waiting for its request.
  acceptor_.SetEviction([this] {
    for (auto& [id, x] : open_) {
      if (x->Answered()) continue;
      auto keep = x;
      keep->Close("port full: the oldest unanswered request makes way", Log::Level::Debug);
      return true;
    }
    return false;
  });
  port_ = acceptor_.Listen(bind_, s_.port, [this](asio::ip::tcp::socket socket, const asio::ip::address& remote) {
    uint64_t id = nextId_++;
    auto x = std::make_shared<Exchange>(*this, id, std::move(socket), remote);
    open_[id] = x;
    Log::InfoAt(kComp, id, "open from {}", remote.to_string());
    x->Start();
  });
  return port_;
}

void HttpServer::Closed(uint64_t id, const asio::ip::address& remote) {
  acceptor_.Release(remote);
  open_.erase(id);
}

bool HttpServer::TakeReportSlot(const asio::ip::address& remote) {
  const int64_t now = nowMs_();
  for (auto it = reportTimes_.begin(); it != reportTimes_.end();) {
    auto& q = it->second;
    while (!q.empty() && now - q.front() >= 60000) q.pop_front();
    if (q.empty()) it = reportTimes_.erase(it);
    else ++it;
  }
  auto& q = reportTimes_[remote];
  if (q.size() >= static_cast<size_t>(s_.reportsPerMinute)) return false;
  q.push_back(now);
  return true;
}

void HttpServer::Stop() {
  stopped_ = true;
  acceptor_.Close();
  auto all = open_;
  for (auto& [id, x] : all) x->Close("server shutting down");
}
