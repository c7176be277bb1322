/*
 * Runs HTTP GET and form POST requests on one worker thread around a libcurl multi handle, so
 * callers never wait for the network. Get and Post fill a Request and pass it to Submit, which
 * checks it, queues it under the lock and wakes the worker. Run moves queued requests into libcurl
 * and hands each finished one to Finish, which posts the result. The multi handle is set before
 * the worker starts, and the destructor cleans it up only after joining the worker; in between,
 * other threads only call curl_multi_wakeup on it. Requests still waiting or running at
 * destruction get no callback.
 */
#include "engine/platform/HttpClient.h"

#include <atomic>
#include <cctype>
#include <map>

#include <curl/curl.h>

#include "base/ManagedThread.h"
#include "base/ThreadMgr.h"

// One request on its way from the caller to the worker. A single unique_ptr owns it and moves from
// the queue to the worker's map, so its address stays fixed while libcurl holds pointers into it.
struct HttpClient::Request {
  std::string url;
  bool isPost = false;
  std::string form;
  Callback done;
  Options limits;

  CURL* easy = nullptr;
  std::string body;
  bool tooLarge = false;
  size_t maxBytes = 0;
  char errorText[CURL_ERROR_SIZE] = {};
};

namespace {

std::atomic<HttpClient*> shared{nullptr};

// libcurl's global set-up is not thread-safe; do it once before any worker exists.
void InitCurlOnce() {
  static const bool done = [] {
    curl_global_init(CURL_GLOBAL_DEFAULT);
    return true;
  }();
  (void)done;
}

}  // namespace

HttpClient::HttpClient(MainThreadPoster p, LogSink l) : HttpClient(std::move(p), std::move(l), Options{}) {}

HttpClient::HttpClient(MainThreadPoster p, LogSink l, Options o) : poster(std::move(p)), log(std::move(l)), options(o) {
  InitCurlOnce();
  multi = curl_multi_init();
  if (multi == nullptr) {
    if (log) log("http: cannot start the HTTP client; every request will fail");
    return;
  }
  worker = &ThreadMgr::instance().getThread([this] { Run(); });
  if (!worker->Start()) {
    // Out of threads: the same as a client that could not start, every request is refused.
    if (log) log("http: cannot start the HTTP client; every request will fail");
    // A null multi makes Submit refuse every request and keeps the destructor from waking or
    // freeing the handle again.
    curl_multi_cleanup(static_cast<CURLM*>(multi));
    multi = nullptr;
  }
}

HttpClient::~HttpClient() {
  {
    std::lock_guard<std::mutex> guard(lock);
    stopping = true;
  }
  // Cuts short the worker's poll, which could otherwise sleep up to a second before it sees
  // stopping.
  if (multi != nullptr) curl_multi_wakeup(static_cast<CURLM*>(multi));
  if (worker != nullptr) worker->Join();
  if (multi != nullptr) curl_multi_cleanup(static_cast<CURLM*>(multi));
  HttpClient* self = this;
  // Clears the shared pointer only when it still names this client; a replacement set meanwhile
  // stays.
  shared.compare_exchange_strong(self, nullptr);
}

HttpClient* HttpClient::Shared() { return shared.load(); }

void HttpClient::SetShared(HttpClient* client) { shared.store(client); }

bool HttpClient::IsWebUrl(const std::string& url) {
  auto startsWith = [&](const char* scheme) {
    size_t n = std::char_traits<char>::length(scheme);
    if (url.size() <= n) return false;
    for (size_t i = 0; i < n; ++i) {
      if (std::tolower(static_cast<unsigned char>(url[i])) != scheme[i]) return false;
    }
    return true;
  };
  return startsWith("http://") || startsWith("https://");
}

std::string HttpClient::EncodeForm(const Fields& fields) {
  static const char hex[] = "0123456789ABCDEF";
  auto encode = [](std::string& out, const std::string& text) {
    for (unsigned char c : text) {
      if (std::isalnum(c) || c == '-' || c == '.' || c == '_' || c == '~') {
        out += static_cast<char>(c);
      } else {
        // Two hex digits per byte: a space (0x20) becomes %20, and a multi-byte UTF-8 character
        // becomes one group for each of its bytes.
        out += '%';
        out += hex[c >> 4];
        out += hex[c & 15];
      }
    }
  };
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    encode(out, name);
    out += '=';
    encode(out, value);
  }
  return out;
}

void HttpClient::Get(const std::string& url, Callback done) { Get(url, options, std::move(done)); }

void HttpClient::Get(const std::string& url, const Options& limits, Callback done) {
  auto request = std::make_unique<Request>();
  request->url = url;
  request->limits = limits;
  request->done = std::move(done);
  Submit(std::move(request));
}

void HttpClient::Post(const std::string& url, const Fields& fields, Callback done) {
  auto request = std::make_unique<Request>();
  request->url = url;
  request->isPost = true;
  request->limits = options;
  request->form = EncodeForm(fields);
  request->done = std::move(done);
  Submit(std::move(request));
}

void HttpClient::Submit(std::unique_ptr<Request> request) {
  // Refusals are answered through the poster too: a caller never sees its callback run
  // inside Get or Post.
  auto refuse = [&](const std::string& why) {
    HttpResult result;
    result.error = why;
    if (poster && request->done) {
      poster([done = std::move(request->done), result] { done(result); });
    }
  };
  if (!IsWebUrl(request->url)) return refuse("only http and https URLs can be requested");
  // The length 4 is needed: without it the string would end at the leading NUL and nothing would
  // be searched for.
  if (request->url.find_first_of(std::string("\0\r\n ", 4)) != std::string::npos) {
    return refuse("the URL holds spaces or control characters");
  }
  if (multi == nullptr) return refuse("the HTTP client could not be started");
  {
    std::lock_guard<std::mutex> guard(lock);
    if (stopping) return;
    incoming.push_back(std::move(request));
  }
  // A wake-up sent while the worker is not polling makes its next poll return at once, so a
  // request queued between the worker's swap and its poll is not left waiting.
  curl_multi_wakeup(static_cast<CURLM*>(multi));
}

void HttpClient::Run() {
  auto* m = static_cast<CURLM*>(multi);
  std::map<CURL*, std::unique_ptr<Request>> active;

  // A plain function pointer, as libcurl wants; made here where Request is visible.
  curl_write_callback collect = [](char* data, size_t size, size_t count, void* user) -> size_t {
    auto* request = static_cast<Request*>(user);
    size_t n = size * count;
    // Checked before appending, so body never grows past maxBytes; an answer of exactly maxBytes
    // still passes.
    if (request->body.size() + n > request->maxBytes) {
      request->tooLarge = true;
      return 0;  // makes libcurl stop with a write error
    }
    request->body.append(data, n);
    return n;
  };

  for (;;) {
    std::vector<std::unique_ptr<Request>> fresh;
    {
      std::lock_guard<std::mutex> guard(lock);
      if (stopping) break;
      // Takes the whole queue in one swap, so the lock is not held during libcurl calls.
      fresh.swap(incoming);
    }
    for (auto& request : fresh) {
      CURL* easy = curl_easy_init();
      if (easy == nullptr) {
        Finish(*request, CURLE_FAILED_INIT);
        continue;
      }
      request->easy = easy;
      request->maxBytes = request->limits.maxAnswerBytes;
      curl_easy_setopt(easy, CURLOPT_URL, request->url.c_str());
      curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "http,https");
      // Redirects are held to the same two schemes, as IsWebUrl sees only the first URL.
      curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
      curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
      curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 5L);
      curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
      // Dropping a request whose name lookup is still running would otherwise wait for the
      // lookup to end (tens of seconds without a DNS answer), holding up the program's quit.
      curl_easy_setopt(easy, CURLOPT_QUICK_EXIT, 1L);
      curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT_MS, static_cast<long>(request->limits.connectTimeout.count()));
      curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, static_cast<long>(request->limits.totalTimeout.count()));
      curl_easy_setopt(easy, CURLOPT_ACCEPT_ENCODING, "");
      curl_easy_setopt(easy, CURLOPT_USERAGENT, "boxparty");
      curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, request->errorText);
      curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, collect);
      curl_easy_setopt(easy, CURLOPT_WRITEDATA, request.get());
      curl_easy_setopt(easy, CURLOPT_PRIVATE, request.get());
      if (request->isPost) {
        curl_easy_setopt(easy, CURLOPT_POST, 1L);
        curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE, static_cast<long>(request->form.size()));
        // libcurl keeps this pointer instead of copying the text, so form must stay unchanged
        // until the transfer ends.
        curl_easy_setopt(easy, CURLOPT_POSTFIELDS, request->form.c_str());
      }
      if (curl_multi_add_handle(m, easy) != CURLM_OK) {
        Finish(*request, CURLE_FAILED_INIT);
        curl_easy_cleanup(easy);
        continue;
      }
      active[easy] = std::move(request);
    }

    int running = 0;
    curl_multi_perform(m, &running);
    int queued = 0;
    while (CURLMsg* message = curl_multi_info_read(m, &queued)) {
      if (message->msg != CURLMSG_DONE) continue;
      // The handle and code are read before the handle is removed, since removal invalidates
      // message.
      CURL* easy = message->easy_handle;
      int code = message->data.result;
      curl_multi_remove_handle(m, easy);
      auto found = active.find(easy);
      if (found != active.end()) {
        // Finish reads the response code from easy, so it has to run before curl_easy_cleanup.
        Finish(*found->second, code);
        active.erase(found);
      }
      curl_easy_cleanup(easy);
    }
    // Sleeps until a socket is ready, a time-out is due or Submit/the destructor wakes it.
    curl_multi_poll(m, nullptr, 0, 1000, nullptr);
  }

  // Shutting down: what is still in flight is dropped without calling back.
  for (auto& [easy, request] : active) {
    curl_multi_remove_handle(m, easy);
    curl_easy_cleanup(easy);
  }
}

void HttpClient::Finish(Request& request, int curlCode) {
  HttpResult result;
  auto code = static_cast<CURLcode>(curlCode);
  if (request.easy != nullptr) curl_easy_getinfo(request.easy, CURLINFO_RESPONSE_CODE, &result.status);
  // Only a 2xx status hands over the body; after redirects, the status is that of the last
  // response. A 404 gives the error "HTTP 404" and its body is not passed on.
  if (code == CURLE_OK && result.status >= 200 && result.status < 300) {
    result.ok = true;
    result.text = std::move(request.body);
  } else if (code == CURLE_OK) {
    result.error = "HTTP " + std::to_string(result.status);
  } else if (request.tooLarge) {
    // Tested ahead of the general case, because libcurl reports the stop made in collect only as a
    // write error.
    result.error = "the answer is larger than " + std::to_string(request.maxBytes) + " bytes";
  } else {
    result.error = curl_easy_strerror(code);
    if (request.errorText[0] != '\0') result.error += std::string(": ") + request.errorText;
  }
  if (poster && request.done) {
    // The callback and result move into the posted function, which refers to neither the client
    // nor the request and so can run after both are gone.
    poster([done = std::move(request.done), result = std::move(result)] { done(result); });
  }
}
