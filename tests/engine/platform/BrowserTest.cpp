/*
 * Exercises Browser::OpenURL against small shell scripts found through PATH, so a test can see
 * what was started without opening a real browser. The fixture writes a recording script into a
 * temporary folder, puts that folder in front of PATH and sets the old value back afterwards.
 * Tests pass a script's name to Browser, call OpenURL, then look at the script's record through
 * WaitForArgs or at the collected log lines. The opener is a separate process, so its effects are
 * polled for with a deadline.
 */
#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "engine/platform/Browser.h"
#include "tests/support/LogCollector.h"
#include "tests/support/TempDir.h"

namespace {

// Puts a stand-in for xdg-open first on PATH: it writes its argument count and arguments,
// one a line, to a file, so the test sees exactly the argument vector it was started with.
class BrowserTest : public ::testing::Test {
 protected:
  void SetUp() override {
    // The script fills args.tmp and then renames it to args, so a reader that finds args sees the
    // whole record, not half of it. The temporary stream closes at the end of this statement,
    // before the script can be run.
    std::ofstream(tmp / "bp-fake-open") << "#!/bin/sh\n{ echo \"$#\"; for a in \"$@\"; do echo \"$a\"; done; } > '"
                                        << (tmp / "args.tmp") << "'\nmv '" << (tmp / "args.tmp") << "' '"
                                        << (tmp / "args") << "'\n";
    chmod((tmp / "bp-fake-open").c_str(), 0700);
    const char* path = std::getenv("PATH");
    oldPath = path ? path : "";
    // The old PATH stays behind the new folder because the script itself still has to find mv.
    setenv("PATH", (tmp.path + ":" + oldPath).c_str(), 1);
  }
  void TearDown() override { setenv("PATH", oldPath.c_str(), 1); }

  // The opener's record, once it has run (empty when it did not run within the limit).
  std::string WaitForArgs(std::chrono::seconds limit = std::chrono::seconds(20)) {
    auto deadline = std::chrono::steady_clock::now() + limit;
    while (std::chrono::steady_clock::now() < deadline) {
      std::ifstream in(tmp / "args");
      if (in) {
        std::stringstream text;
        text << in.rdbuf();
        return text.str();
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return {};
  }

  TempDir tmp;
  LogCollector log;
  std::string oldPath;
};

TEST_F(BrowserTest, AWebUrlReachesTheOpenerAsOneArgumentWithoutAShell) {
  Browser browser(false, log.Sink(), "bp-fake-open");
  std::string url =
      "https://example.com/pay?a=1&b=$(touch " + (tmp / "pwned") + ");`touch " + (tmp / "pwned2") + "` 'q' \"r\"";
  ASSERT_TRUE(browser.OpenURL(url)) << log.All();
  EXPECT_EQ(WaitForArgs(), "1\n" + url + "\n");
  // Checked after the record has arrived, when a shell would already have expanded the
  // substitutions and created these files.
  EXPECT_NE(access((tmp / "pwned").c_str(), F_OK), 0);
  EXPECT_NE(access((tmp / "pwned2").c_str(), F_OK), 0);
}

TEST_F(BrowserTest, AnOpenerThatFindsNoBrowserIsSaidAndReapedAtOnce) {
  std::ofstream(tmp / "bp-no-browser") << "#!/bin/sh\nexit 3\n";
  chmod((tmp / "bp-no-browser").c_str(), 0700);
  {
    Browser browser(false, log.Sink(), "bp-no-browser");
    // Success means only that the opener was started; its exit status 3 comes later and shows up
    // in the log.
    ASSERT_TRUE(browser.OpenURL("https://example.com/")) << log.All();
    auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (log.All().find("opened no browser") == std::string::npos && std::chrono::steady_clock::now() < deadline)
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    EXPECT_NE(log.All().find("bp-no-browser opened no browser for https://example.com/"), std::string::npos)
        << log.All();
  }
  // Collected by the browser's own waiter: no child of this process is left to reap.
  EXPECT_EQ(waitpid(-1, nullptr, WNOHANG), -1);
}

TEST_F(BrowserTest, AnythingButHttpAndHttpsIsRefusedWithALogLine) {
  Browser browser(false, log.Sink(), "bp-fake-open");
  const std::string refused[] = {"file:///etc/passwd",
                                 "ftp://example.com/",
                                 "javascript:alert(1)",
                                 "",
                                 "--help",
                                 "example.com",
                                 "https://example.com/\n--new-window",
                                 "https://",
                                 "xdg-open://x"};
  for (const std::string& url : refused) {
    SCOPED_TRACE(url);
    // A collector for each URL keeps the count of one line exact for that case.
    LogCollector caseLog;
    Browser one(false, caseLog.Sink(), "bp-fake-open");
    EXPECT_FALSE(one.OpenURL(url));
    ASSERT_EQ(caseLog.Lines().size(), 1u);
    EXPECT_NE(caseLog.Lines()[0].find("refused"), std::string::npos);
    // One of the URLs contains a newline, which must not break its log entry into two lines.
    EXPECT_EQ(caseLog.Lines()[0].find('\n'), std::string::npos);
  }
  // Nothing was started: a page opened now is the first record the opener writes.
  ASSERT_TRUE(browser.OpenURL("HTTP://example.com/"));
  EXPECT_EQ(WaitForArgs(), "1\nHTTP://example.com/\n");
}

TEST_F(BrowserTest, HeadlessOnlyLogsTheUrl) {
  Browser browser(true, log.Sink(), "bp-fake-open");
  EXPECT_TRUE(browser.OpenURL("http://example.com/web"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("http://example.com/web"), std::string::npos);
  // Proving that nothing was started means waiting out the whole limit, so it is cut from 20
  // seconds to one.
  EXPECT_EQ(WaitForArgs(std::chrono::seconds(1)), "");
}

TEST_F(BrowserTest, AMissingOpenerIsReportedAndTheProgramGoesOn) {
  Browser browser(false, log.Sink(), "bp-no-such-opener");
  EXPECT_FALSE(browser.OpenURL("https://example.com/"));
  ASSERT_EQ(log.Lines().size(), 1u);
  EXPECT_NE(log.Lines()[0].find("cannot start"), std::string::npos) << log.All();
}

}  // namespace
