/*
 * Queues POST calls for a local HTTP endpoint and makes them one at a time on a worker thread.
 * Post only appends a path under mu_ and wakes Run, which pops it, drops the lock for the transfer
 * and then records the outcome. Flush and the destructor rely on the same queue and condition
 * variable. port_ is written before the thread starts and stays 0 when there is no usable port,
 * which turns Post and Flush into no-ops.
 */
#include "server/shard/AgonesSdk.h"

#include <chrono>
#include <cstdlib>

#include <curl/curl.h>

#include "base/Log.h"

namespace {
constexpr const char* kLog = "agones";

size_t Discard(char*, size_t size, size_t n, void*) { return size * n; }
}  // namespace

AgonesSdk::AgonesSdk() {
  const char* p = std::getenv("AGONES_SDK_HTTP_PORT");
  if (p == nullptr || *p == '\0') return;
  char* end = nullptr;
  const long v = std::strtol(p, &end, 10);
  // The end check refuses trailing text, so "80x" is no port although strtol reads 80 from it.
  if (*end != '\0' || v < 1 || v > 65535) {
    Log::ErrorAt(kLog, 0, "AGONES_SDK_HTTP_PORT \"{}\" is no port: the SDK stays off", p);
    return;
  }
  port_ = static_cast<uint16_t>(v);
  curl_global_init(CURL_GLOBAL_DEFAULT);
  thread_ = std::thread([this] { Run(); });
  Log::InfoAt(kLog, 0, "SDK at 127.0.0.1:{}", port_);
}

AgonesSdk::~AgonesSdk() {
  if (!thread_.joinable()) return;
  {
    std::lock_guard lock(mu_);
    stop_ = true;
  }
  cv_.notify_all();
  thread_.join();
  curl_global_cleanup();
}

void AgonesSdk::Post(const std::string& path) {
  if (!Enabled()) return;
  {
    // Only the newest entry is compared, so a health call queued behind another kind still goes
    // in.
    std::lock_guard lock(mu_);
    // A health call still waiting is as good as a new one.
    if (path == "/health" && !queue_.empty() && queue_.back() == path) return;
    queue_.push_back(path);
  }
  cv_.notify_all();
}

void AgonesSdk::Flush(int ms) {
  if (!Enabled()) return;
  std::unique_lock lock(mu_);
  // busy_ covers the call already popped: an empty queue alone would end the wait in mid-transfer.
  cv_.wait_for(lock, std::chrono::milliseconds(ms), [this] { return queue_.empty() && !busy_; });
}

void AgonesSdk::Run() {
  CURL* curl = curl_easy_init();
  curl_slist* headers = curl_slist_append(nullptr, "Content-Type: application/json");
  for (;;) {
    std::string path;
    {
      std::unique_lock lock(mu_);
      cv_.wait(lock, [this] { return stop_ || !queue_.empty(); });
      // stop_ ends the loop only once the queue is empty, so the destructor's join waits for the
      // calls still queued.
      if (queue_.empty()) break;
      path = queue_.front();
      queue_.pop_front();
      busy_ = true;
    }
    const std::string url = "http://127.0.0.1:" + std::to_string(port_) + path;
    curl_easy_reset(curl);
    curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    curl_easy_setopt(curl, CURLOPT_POSTFIELDS, "{}");
    curl_easy_setopt(curl, CURLOPT_HTTPHEADER, headers);
    curl_easy_setopt(curl, CURLOPT_TIMEOUT_MS, 1000L);
    curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, Discard);
    const CURLcode rc = curl_easy_perform(curl);
    long status = 0;
    curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &status);
    const bool ok = rc == CURLE_OK && status == 200;
    {
      std::lock_guard lock(mu_);
      if (!ok && failing_.insert(path).second)
        Log::WarnAt(kLog, 0, "POST {} failed: {}", path,
                    rc != CURLE_OK ? curl_easy_strerror(rc) : std::to_string(status));
      if (ok && failing_.erase(path) > 0) Log::InfoAt(kLog, 0, "POST {} answers again", path);
      if (ok && path != "/health") Log::InfoAt(kLog, 0, "POST {}", path);
      busy_ = false;
    }
    cv_.notify_all();
  }
  curl_slist_free_all(headers);
  curl_easy_cleanup(curl);
}
