// `boxparty` with no command: the game in a window, as a user starts it.
#ifdef BP_BOXPARTY_EXE
#include <chrono>
#include <fstream>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"
#include "tests/support/XvfbDisplay.h"

namespace {

// Starts the built program as a child process and judges it from outside, by its exit status, its
// captured output and the log it writes in a temporary data folder. The first test gives it a
// virtual display, waits for the log to tell of the window, sends SIGTERM and then checks the log
// and the folders left behind. The second takes the display away or passes bad options and expects
// status 2 with the reason in the output.
std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// A file that does not exist yet reads as empty text, so the wait can begin before the game has
// made its log.
bool WaitForText(const std::string& path, const std::string& text, std::chrono::seconds limit) {
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < deadline) {
    if (ReadAll(path).find(text) != std::string::npos) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

TEST(WindowCommand, OpensAWindowAndQuitsCleanlyWhenAskedTo) {
  std::string why;
  XvfbDisplay display(&why);
  // A machine without a usable virtual display skips the test instead of failing it.
  if (!why.empty()) GTEST_SKIP() << why;
  TempDir tmp;
  // The bus address leads nowhere on purpose: it keeps the test off the user's session bus and
  // brings about the log line on passwords checked below.
  ChildProcess game({BP_BOXPARTY_EXE, "--data-dir", tmp / "data", "--set", "WEB_URL=http://127.0.0.1/"},
                    {{"SDL_VIDEODRIVER", "x11"}, {"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bus"}},
                    tmp / "out");
  ASSERT_TRUE(game.Started());
  std::string logFile = tmp / "data/state/boxparty.log";
  // The signal must not be sent before this, or it could arrive before SDL handles it and simply
  // kill the process.
  ASSERT_TRUE(WaitForText(logFile, "window: ", std::chrono::seconds(60))) << ReadAll(tmp / "out");
  // Let it run a few frames, then ask it to quit as a desktop does (SDL turns it into a quit).
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  kill(game.Pid(), SIGTERM);
  EXPECT_EQ(game.Wait(std::chrono::seconds(30)), 0) << ReadAll(tmp / "out");
  std::string log = ReadAll(logFile);
  // The closing line shows that the shutdown ran through, which the exit status alone would not.
  EXPECT_NE(log.find("window: closed"), std::string::npos) << log;
  EXPECT_NE(log.find("passwords will not be remembered"), std::string::npos) << log;
  for (const char* folder : {"config", "state", "data"}) {
    struct stat info {};
    ASSERT_EQ(stat((tmp / "data/" + folder).c_str(), &info), 0) << folder;
    // The mask drops the file type bits. 0700 means that only the owner can enter the folders.
    EXPECT_EQ(info.st_mode & 0777, 0700u) << folder;
  }
}

TEST(WindowCommand, WhatCannotOpenAWindowSaysWhyAndExits2) {
  TempDir tmp;
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string says;
  };
  // In the last case the message must name the script file, which shows that --headless took
  // effect in third place and the run never stopped at the lack of a display.
  const Case cases[] = {
      {"no display", {BP_BOXPARTY_EXE, "--data-dir", tmp / "d"}, "no display"},
      {"an unknown option", {BP_BOXPARTY_EXE, "--fullscreen"}, "unknown option"},
      {"--set without a value", {BP_BOXPARTY_EXE, "--set", "WEB_URL"}, "NAME=VALUE"},
      {"--headless after another option is still headless",
       {BP_BOXPARTY_EXE, "--data-dir", tmp / "d", "--headless", "--script", tmp / "none.txt"},
       "none.txt"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Both variables are emptied so that a desktop the tests run on cannot lend the game its
    // display.
    ChildProcess game(c.args, {{"DISPLAY", ""}, {"WAYLAND_DISPLAY", ""}}, tmp / "out");
    ASSERT_TRUE(game.Started());
    EXPECT_EQ(game.Wait(std::chrono::seconds(30)), 2);
    EXPECT_NE(ReadAll(tmp / "out").find(c.says), std::string::npos) << ReadAll(tmp / "out");
  }
}

}  // namespace
#endif
