#pragma once
// HTTP GET and form POST for game code, through libcurl on one worker thread.
//
// A request returns at once; its answer comes back through the poster (a function that
// hands a callback to the main thread, e.g. the frame loop's main-thread queue), so the
// callback always runs on the main thread at a later frame, never inside Get or Post. Many
// requests may be in flight at once; a slow one does not hold up the others.
//
// Only http and https URLs are followed, redirects included; any other URL fails with a
// clear error. An answer counts as success only with a 2xx status; any other status is the
// error "HTTP <status>". Connect and total time-outs bound every request, and answers larger
// than a limit are refused, so a broken server can neither hang a wait nor fill memory.
//
// Destroying the client cancels what is still in flight; those callbacks are never called.
#include <chrono>
#include <cstddef>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "base/LogSink.h"
#include "base/MainThreadPoster.h"
#include "engine/platform/HttpResult.h"

class ManagedThread;

class HttpClient {
 public:
  using Callback = std::function<void(const HttpResult&)>;
  using Fields = std::vector<std::pair<std::string, std::string>>;

  struct Options {
    std::chrono::milliseconds connectTimeout{10000};
    std::chrono::milliseconds totalTimeout{30000};
    size_t maxAnswerBytes = 8u << 20;
  };

  HttpClient(MainThreadPoster poster, LogSink log);
  HttpClient(MainThreadPoster poster, LogSink log, Options options);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // The client of the running program, set by the program at start (null before).
  static HttpClient* Shared();
  static void SetShared(HttpClient* client);

  void Get(const std::string& url, Callback done);
  // A GET with limits of its own instead of the client's (a lookup that must not keep a
  // player waiting for the client's generous defaults).
  void Get(const std::string& url, const Options& limits, Callback done);
  // Sends the fields as application/x-www-form-urlencoded, each name and value encoded.
  void Post(const std::string& url, const Fields& fields, Callback done);

  // "a=1&b=x%20y": every byte but unreserved ones percent-encoded (UTF-8 stays UTF-8).
  static std::string EncodeForm(const Fields& fields);
  // True for "http://..." and "https://..." (scheme in any case).
  static bool IsWebUrl(const std::string& url);

 private:
  struct Request;

  void Submit(std::unique_ptr<Request> request);
  void Run();
  void Finish(Request& request, int curlCode);

  MainThreadPoster poster;
  LogSink log;
  Options options;

  std::mutex lock;                                 // guards incoming and stopping
  std::vector<std::unique_ptr<Request>> incoming;  // submitted, not yet picked up by the worker
  bool stopping = false;
  void* multi = nullptr;            // CURLM*, used by the worker only (and wakeup)
  ManagedThread* worker = nullptr;  // made through ThreadMgr, so the thread count includes it
};
