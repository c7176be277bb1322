/*
 * Checks a URL and starts the opener as a child process, without waiting for it to end. The pid
 * goes into children, which ReapFinished clears of ended processes at the next OpenURL and on
 * destruction.
 */
#include "engine/platform/Browser.h"

#include <spawn.h>
#include <sys/wait.h>

#include <algorithm>
#include <atomic>
#include <cstring>

#include "engine/platform/HttpClient.h"

extern char** environ;

namespace {
std::atomic<Browser*> shared{nullptr};
}

Browser::Browser(bool h, LogSink l, std::string o)
    : headless(h), log(std::move(l)), opener(std::move(o)) {}

Browser::~Browser() {
  ReapFinished();
  Browser* self = this;
  // Clears the shared pointer only if it still names this object; a browser set since then stays.
  shared.compare_exchange_strong(self, nullptr);
}

Browser* Browser::Shared() { return shared.load(); }

void Browser::SetShared(Browser* browser) { shared.store(browser); }

bool Browser::OpenURL(const std::string& url) {
  auto report = [&](const std::string& line) {
    if (log) log(line);
  };
  ReapFinished();
  bool clean = std::none_of(url.begin(), url.end(), [](char c) {
    // Where char is signed, a byte such as 0xC3 is negative; without the cast it would count as a
    // control character.
    return static_cast<unsigned char>(c) < 0x20 || c == 0x7f;
  });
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
  int error = posix_spawnp(&pid, opener.c_str(), nullptr, nullptr, argv.data(), environ);
  if (error != 0) {
    report("browser: cannot start " + opener + ": " + std::strerror(error));
    return false;
  }
  children.push_back(pid);
  report("browser: opening " + url);
  return true;
}

// xdg-open hands the page to the browser and ends soon; collect it so no zombie stays.
void Browser::ReapFinished() {
  // waitpid gives 0 while the child runs, so it stays listed; its pid (ended) or -1 (no longer
  // ours to wait for) drops it.
  children.erase(std::remove_if(children.begin(), children.end(),
                                [](pid_t pid) { return waitpid(pid, nullptr, WNOHANG) != 0; }),
                 children.end());
}
