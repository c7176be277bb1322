#pragma once
// A small HTTP/1.1 server on 127.0.0.1 (a free port) for the HTTP client's tests. Each
// connection gets one answer from the handler of its path; the "hang" answer holds the
// connection open without a word until the server stops. Requests are recorded.
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class HttpTestServer {
 public:
  struct Request {
    std::string method, target, body;
    std::map<std::string, std::string> headers;  // names in lower case
  };
  struct Answer {
    int status = 200;
    std::string body;
    std::vector<std::string> extraHeaders;
    bool hang = false;
  };
  using Handler = std::function<Answer(const Request&)>;

  explicit HttpTestServer(Handler handler);
  ~HttpTestServer();

  int port() const { return listenPort; }
  std::string Url(const std::string& path) const;
  std::vector<Request> Requests();

  // A loopback port that nothing listens on (bound, then closed).
  static int RefusingPort();

 private:
  void Accept();
  void Serve(int fd);

  Handler handler;
  int listenFd = -1;
  int listenPort = 0;
  std::atomic<bool> stop{false};
  std::thread acceptor;
  std::mutex lock;
  std::vector<std::thread> connections;
  std::vector<Request> seen;
};
