// The engine log: listeners see every line with its level, the file gets one line per
// call, and writing from many threads at once loses nothing.
#include <fcntl.h>
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "engine/platform/EngineLog.h"

namespace {
// One listener call, copied so that it can be examined after the call has returned.
struct Seen {
  LogLevel level;
  std::string message, stack;
};

// Listens to the log for the length of one test and keeps the log file in a folder of its own. The
// listener goes first in tear-down because it writes to members of this object, and the file is
// closed before its folder is deleted.
class EngineLogTest : public ::testing::Test {
 protected:
  void SetUp() override {
    EngineLog::SetEcho(false);
    // The process id keeps test processes that run side by side out of each other's folder.
    dir = std::filesystem::temp_directory_path() / ("bp_log_" + std::to_string(::getpid()));
    handle = EngineLog::AddListener([this](LogLevel l, const std::string& m, const std::string& s) {
      // Several threads may log at once, as the test with four writers does.
      std::lock_guard guard(lock);
      seen.push_back({l, m, s});
    });
  }
  void TearDown() override {
    EngineLog::RemoveListener(handle);
    EngineLog::CloseFile();
    EngineLog::SetEcho(true);
    std::filesystem::remove_all(dir);
  }
  // Splits at real line breaks, so the number of lines equals the number of calls only if breaks
  // inside messages are escaped.
  std::vector<std::string> FileLines() {
    std::ifstream in(dir / "state" / "boxparty.log");
    std::vector<std::string> lines;
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    return lines;
  }

  std::filesystem::path dir;
  int handle = 0;
  std::mutex lock;
  std::vector<Seen> seen;
};
}  // namespace

TEST_F(EngineLogTest, ListenersAndTheFileSeeEveryLine) {
  ASSERT_TRUE(EngineLog::OpenFile(dir / "state"));  // the folder is made
  // As an argument its {0} must come out as it is, not be replaced by 7.
  std::string outside = "{0} from outside";  // never a pattern
  EngineLog::Info("recv:{0},{1}", 7, outside);
  EngineLog::Err("LoadResource null:{0}", "ui/X");
  EngineLog::Write(LogLevel::Exception, "two\nlines", "at Frame()");
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].level, LogLevel::Log);
  EXPECT_EQ(seen[0].message, "recv:7,{0} from outside");
  EXPECT_EQ(seen[1].level, LogLevel::Error);
  EXPECT_EQ(seen[2].message, "two\nlines");  // listeners get the message as written
  EXPECT_EQ(seen[2].stack, "at Frame()");
  EXPECT_STREQ(LogLevelName(seen[2].level), "Exception");

  auto lines = FileLines();
  ASSERT_EQ(lines.size(), 3u);  // one line per call, line breaks escaped
  EXPECT_NE(lines[0].find("[Log] recv:7,{0} from outside"), std::string::npos);
  EXPECT_NE(lines[1].find("[Error] LoadResource null:ui/X"), std::string::npos);
  // In the file the break is a backslash and an n, and the stack follows on the same line after a
  // bar.
  EXPECT_NE(lines[2].find("[Exception] two\\nlines | at Frame()"), std::string::npos);
}

TEST_F(EngineLogTest, TheLogFileIsNotHandedToProgramsWeStart) {
  ASSERT_TRUE(EngineLog::OpenFile(dir / "state"));
  // The links under /proc/self/fd show resolved paths, so the path to compare with must be
  // resolved too.
  std::filesystem::path file = std::filesystem::canonical(dir / "state" / "boxparty.log");
  int found = 0;
  for (auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    // A link that cannot be read gives an empty path, which does not match, instead of throwing.
    if (std::filesystem::read_symlink(fd.path(), ec) != file) continue;
    ++found;
    int flags = fcntl(std::stoi(fd.path().filename().string()), F_GETFD);
    EXPECT_TRUE(flags & FD_CLOEXEC) << "a browser started by xdg-open would keep it open";
  }
  // Without this count the test would pass even if the loop had matched no descriptor.
  EXPECT_EQ(found, 1);
}

TEST_F(EngineLogTest, ManyThreadsLoseNoLine) {
  ASSERT_TRUE(EngineLog::OpenFile(dir / "state"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 250; ++i) EngineLog::Info("thread {0} line {1}", t, i);
    });
  // After the joins no writer is left, so seen can be read without the lock. Four threads with 250
  // lines each make 1000.
  for (auto& th : threads) th.join();
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(FileLines().size(), 1000u);
}

TEST_F(EngineLogTest, AFolderThatCannotBeMadeLeavesLoggingWorking) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "file") << "x";
  // A regular file cannot contain a folder, so opening must fail.
  EXPECT_FALSE(EngineLog::OpenFile(dir / "file" / "sub"));
  EngineLog::Info("still {0}", "here");
  EXPECT_EQ(seen.back().message, "still here");
}

TEST_F(EngineLogTest, ARemovedListenerIsNoLongerRunningAnywhere) {
  // Another thread is inside the listener when its owner removes it: the removal must wait
  // for that call, or the owner could go while the listener still uses it.
  std::atomic<bool> inside{false}, release{false}, removed{false};
  std::atomic<int> callsAfterRemoval{0};
  int slow = EngineLog::AddListener([&](LogLevel, const std::string& m, const std::string&) {
    // Counts calls that begin once RemoveListener has returned; there must be none.
    if (removed) ++callsAfterRemoval;
    if (m != "slow") return;
    inside = true;
    while (!release) std::this_thread::yield();
  });
  // This thread stays inside the listener until release is set, which holds the removal open.
  std::thread writer([] { EngineLog::Info("slow"); });
  while (!inside) std::this_thread::yield();
  std::thread remover([&] {
    EngineLog::RemoveListener(slow);
    removed = true;
  });
  // Gives the remover time to return too early; if it waits as it should, removed is still false.
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(removed) << "returned while the listener was still running";
  release = true;
  remover.join();
  writer.join();
  EXPECT_TRUE(removed);
  EngineLog::Info("after");
  EXPECT_EQ(callsAfterRemoval, 0);

  // A listener may remove listeners, itself included, without waiting for itself.
  int self = 0;
  // The handle is known only after AddListener returns. The listener captures self by reference,
  // so it reads the assigned value when the first line is logged.
  self = EngineLog::AddListener([&](LogLevel, const std::string&, const std::string&) {
    EngineLog::RemoveListener(self);
  });
  // The removal runs inside the listener's own call here; waiting for that call to end would hang
  // the test.
  EngineLog::Info("removes itself");
  EngineLog::Info("not seen by it");
}
