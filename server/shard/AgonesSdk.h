#pragma once
// The calls a shard makes to Agones' local SDK server over its REST interface
// (http://127.0.0.1:$AGONES_SDK_HTTP_PORT): POST /ready, /health, /allocate, /shutdown with an
// empty JSON body. They run in order on a thread of their own (libcurl, 1 s per call), so no
// event loop ever waits on the SDK; a failed call is logged once per kind until one succeeds.
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <mutex>
#include <set>
#include <string>
#include <thread>

class AgonesSdk {
 public:
  // Reads AGONES_SDK_HTTP_PORT; without it the SDK is off and every call does nothing.
  AgonesSdk();
  ~AgonesSdk();
  AgonesSdk(const AgonesSdk&) = delete;
  AgonesSdk& operator=(const AgonesSdk&) = delete;

  bool Enabled() const { return port_ != 0; }
  void Ready() { Post("/ready"); }
  void Health() { Post("/health"); }
  void Allocate() { Post("/allocate"); }
  void Shutdown() { Post("/shutdown"); }
  // Waits (at most `ms`) until every call queued so far has been made.
  void Flush(int ms);

 private:
  void Post(const std::string& path);
  void Run();

  uint16_t port_ = 0;
  std::mutex mu_;
  std::condition_variable cv_;
  std::deque<std::string> queue_;
  std::set<std::string> failing_;
  bool busy_ = false;
  bool stop_ = false;
  std::thread thread_;
};
