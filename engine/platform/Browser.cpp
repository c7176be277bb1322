/*
 * Checks a URL, starts the opener program on it and watches how that program ends. OpenURL does
 * the checks and the spawn on the caller's thread; a waiter thread per opener then collects the
 * exit status and posts the answer to the frame loop. The waiters are kept so that the destructor
 * can join them.
 */
#include "engine/platform/Browser.h"

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstring>

#include <spawn.h>
#include <sys/wait.h>

#include "base/ManagedThread.h"
#include "base/ThreadMgr.h"
#include "engine/platform/HttpClient.h"
#include "engine/scene/FrameLoop.h"

extern char** environ;

namespace {
std::atomic<Browser*> shared{nullptr};
}

Browser::Browser(bool h, LogSink l, std::string o) : headless(h), log(std::move(l)), opener(std::move(o)) {}

// Blocks until the openers still running have ended. The shared pointer is cleared only if it
// still points here, so a browser set later stays in place.
Browser::~Browser() {
  JoinWaiters();
  Browser* self = this;
  shared.compare_exchange_strong(self, nullptr);
}

Browser* Browser::Shared() { return shared.load(); }

void Browser::SetShared(Browser* browser) { shared.store(browser); }

bool Browser::OpenURL(const std::string& url, std::function<void(bool opened)> done) {
  auto report = [&](const std::string& line) {
    if (log) log(line);
  };
  // The cast is needed where char is signed: a UTF-8 byte such as 0xC3 would be negative and count
  // as a control character.
  bool clean =
      std::none_of(url.begin(), url.end(), [](char c) { return static_cast<unsigned char>(c) < 0x20 || c == 0x7f; });
  if (!HttpClient::IsWebUrl(url) || !clean) {
    report("browser: refused to open a URL that is not http or https: " +
           std::string(clean ? url : "(with control characters)"));
    return false;
  }
  if (headless) {
    report("browser: headless, not opening " + url);
    return true;
  }
  std::vector<char*> argv = {opener.data(), const_cast<char*>(url.c_str()), nullptr};
  pid_t pid = 0;
  // The opener is searched for in PATH. The error number is the return value, not errno.
  int error = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    report("browser: cannot start " + opener + ": " + std::strerror(error));
    return false;
  }
  report("browser: opening " + url);
  // xdg-open hands the page to the browser and ends soon, with a failure status when no
  // browser could take it: waited for at once, so no zombie stays and the player is told.
  LogSink sink = log;
  // The waiter works on copies of the sink, name, URL and callback, as it runs on after this call
  // returns. The sink is therefore called from that thread.
  std::string name = opener;
  ManagedThread& waiter = ThreadMgr::instance().getThread([pid, sink, name, url, done] {
    int status = 0;
    pid_t got;
    // A signal can interrupt the wait before the child has ended, so EINTR tries again.
    do {
      got = waitpid(pid, &status, 0);
    } while (got < 0 && errno == EINTR);
    // Exit status 0 counts as opened; status 3 or death by a signal does not. The pid is compared
    // because a failed wait leaves `status` at 0, which would read as success.
    bool opened = got == pid && WIFEXITED(status) && WEXITSTATUS(status) == 0;
    if (!opened && sink) sink("browser: " + name + " opened no browser for " + url);
    if (done) FrameLoop::Post([done, opened] { done(opened); });
  });
  if (!waiter.Start()) {
    waitpid(pid, nullptr, 0);  // no thread to wait on: wait here rather than leave a zombie
    if (done) done(true);
  }
  waiters.push_back(&waiter);
  return true;
}

void Browser::JoinWaiters() {
  for (ManagedThread* t : waiters) t->Join();
  waiters.clear();
}
