// The log's file sink and its entry listeners: listeners see every line with its level, the
// file gets one line per call, and writing from many threads at once loses nothing.
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <fcntl.h>
#include <gtest/gtest.h>

#include "base/Log.h"

namespace {
struct Seen {
  Log::Level level;
  std::string message, stack;
};

class LogFileTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    dir = std::filesystem::temp_directory_path() / ("bp_log_" + std::to_string(::getpid()));
    handle = Log::AddListener([this](Log::Level l, const std::string& m, const std::string& s) {
      std::lock_guard guard(lock);
      seen.push_back({l, m, s});
    });
  }
  void TearDown() override {
    Log::RemoveListener(handle);
    Log::CloseFile();
    Log::SetEcho(true);
    std::filesystem::remove_all(dir);
  }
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

TEST_F(LogFileTest, ListenersAndTheFileSeeEveryLine) {
  ASSERT_TRUE(Log::OpenFile(dir / "state"));  // the folder is made
  std::string outside = "{0} from outside";   // never a pattern
  Log::Info("recv:{0},{1}", 7, outside);
  Log::Error("LoadResource null:{0}", "ui/X");
  Log::Write(Log::Level::Exception, "two\r\nlines", "at Frame()");
  Log::Err("socket recv err:{0}", "reset");  // the game's error call writes at the ordinary level
  ASSERT_EQ(seen.size(), 4u);
  EXPECT_EQ(seen[0].level, Log::Level::Log);
  EXPECT_EQ(seen[0].message, "recv:7,{0} from outside");
  EXPECT_EQ(seen[1].level, Log::Level::Error);
  EXPECT_EQ(seen[2].message, "two\r\nlines");  // entry listeners get the message as written
  EXPECT_EQ(seen[2].stack, "at Frame()");
  EXPECT_STREQ(Log::LevelName(seen[2].level), "Exception");

  auto lines = FileLines();
  ASSERT_EQ(lines.size(), 4u);  // one line per call, line breaks and carriage returns escaped
  EXPECT_NE(lines[0].find("[Log] recv:7,{0} from outside"), std::string::npos);
  EXPECT_NE(lines[1].find("[Error] LoadResource null:ui/X"), std::string::npos);
  EXPECT_NE(lines[2].find("[Exception] two\\r\\nlines | at Frame()"), std::string::npos);
  EXPECT_NE(lines[3].find("[Log] socket recv err:reset"), std::string::npos);
}

TEST_F(LogFileTest, TheLogFileIsNotHandedToProgramsWeStart) {
  ASSERT_TRUE(Log::OpenFile(dir / "state"));
  std::filesystem::path file = std::filesystem::canonical(dir / "state" / "boxparty.log");
  int found = 0;
  for (auto& fd : std::filesystem::directory_iterator("/proc/self/fd")) {
    std::error_code ec;
    if (std::filesystem::read_symlink(fd.path(), ec) != file) continue;
    ++found;
    int flags = fcntl(std::stoi(fd.path().filename().string()), F_GETFD);
    EXPECT_TRUE(flags & FD_CLOEXEC) << "a browser started by xdg-open would keep it open";
  }
  EXPECT_EQ(found, 1);
}

TEST_F(LogFileTest, ManyThreadsLoseNoLine) {
  ASSERT_TRUE(Log::OpenFile(dir / "state"));
  std::vector<std::thread> threads;
  for (int t = 0; t < 4; ++t)
    threads.emplace_back([t] {
      for (int i = 0; i < 250; ++i) Log::Info("thread {0} line {1}", t, i);
    });
  for (auto& th : threads) th.join();
  EXPECT_EQ(seen.size(), 1000u);
  EXPECT_EQ(FileLines().size(), 1000u);
}

TEST_F(LogFileTest, AFolderThatCannotBeMadeLeavesLoggingWorking) {
  std::filesystem::create_directories(dir);
  std::ofstream(dir / "file") << "x";
  EXPECT_FALSE(Log::OpenFile(dir / "file" / "sub"));
  Log::Info("still {0}", "here");
  EXPECT_EQ(seen.back().message, "still here");
}

TEST_F(LogFileTest, ARemovedListenerIsNoLongerRunningAnywhere) {
  // Another thread is inside the listener when its owner removes it: the removal must wait
  // for that call, or the owner could go while the listener still uses it.
  std::atomic<bool> inside{false}, release{false}, removed{false};
  std::atomic<int> callsAfterRemoval{0};
  int slow = Log::AddListener([&](Log::Level, const std::string& m, const std::string&) {
    if (removed) ++callsAfterRemoval;
    if (m != "slow") return;
    inside = true;
    while (!release) std::this_thread::yield();
  });
  std::thread writer([] { Log::Info("slow"); });
  while (!inside) std::this_thread::yield();
  std::thread remover([&] {
    Log::RemoveListener(slow);
    removed = true;
  });
  std::this_thread::sleep_for(std::chrono::milliseconds(50));
  EXPECT_FALSE(removed) << "returned while the listener was still running";
  release = true;
  remover.join();
  writer.join();
  EXPECT_TRUE(removed);
  Log::Info("after");
  EXPECT_EQ(callsAfterRemoval, 0);

  // A listener may remove listeners, itself included, without waiting for itself.
  int self = 0;
  self = Log::AddListener([&](Log::Level, const std::string&, const std::string&) { Log::RemoveListener(self); });
  Log::Info("removes itself");
  Log::Info("not seen by it");
}
