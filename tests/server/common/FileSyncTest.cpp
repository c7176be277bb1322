// Match records and reports are on disk before they count as written: every write syncs its
// file while the file is already whole, a record takes its name only after that, and a sync
// that fails leaves the write uncounted (no record, the report refused and cut away).
#include <cerrno>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "server/common/FileSync.h"
#include "server/http/ReportStore.h"
#include "server/relay/MatchRecorder.h"

namespace fs = std::filesystem;

namespace {

// What a sync saw: the file (by its descriptor) and its size then.
struct SyncCall {
  std::string path;
  int64_t size = 0;
};
std::vector<SyncCall> calls;
bool failNext = false;

int CountingSync(int fd) {
  char buf[4096];
  const std::string link = "/proc/self/fd/" + std::to_string(fd);
  const ssize_t n = ::readlink(link.c_str(), buf, sizeof buf - 1);
  struct stat st {};
  ::fstat(fd, &st);
  calls.push_back({n > 0 ? std::string(buf, static_cast<size_t>(n)) : std::string(), static_cast<int64_t>(st.st_size)});
  if (failNext && S_ISREG(st.st_mode)) {
    errno = EIO;
    return -1;
  }
  return 0;
}

class FileSyncTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    dir = fs::weakly_canonical(fs::path(::testing::TempDir())) / ("filesync-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    calls.clear();
    failNext = false;
    previous = FileSync::Replace(&CountingSync);
  }
  void TearDown() override {
    FileSync::Replace(previous);
    fs::remove_all(dir);
    Log::SetEcho(true);
  }
  // The calls that synced `path` itself.
  static std::vector<SyncCall> CallsFor(const fs::path& path) {
    std::vector<SyncCall> out;
    for (const auto& c : calls)
      if (c.path == path.string()) out.push_back(c);
    return out;
  }

  fs::path dir;
  FileSync::Function previous = nullptr;
};

TEST_F(FileSyncTest, AMatchRecordIsSyncedWholeBeforeItTakesItsName) {
  const fs::path matches = dir / "matches";
  MatchRecorder rec(matches.string());
  const std::vector<uint8_t> frames(1000, 7);
  struct Case {
    const char* what;
    std::function<bool()> write;
    const char* suffix;
    int64_t size;
  };
  const std::string result = R"({"winner": 1})";
  const Case cases[] = {
      {"frames", [&] { return rec.WriteFrames(3, frames); }, ".frames", 1000},
      {"result", [&] { return rec.WriteResult(3, result); }, ".result.json", -1},
      {"digests", [&] { return rec.WriteDigests(3, "1 abc\n"); }, ".digests", 6},
  };
  for (const auto& k : cases) {
    SCOPED_TRACE(k.what);
    const fs::path final = rec.PathOf(3, k.suffix);
    const fs::path tmp = final.string() + ".tmp";
    calls.clear();
    ASSERT_TRUE(k.write());
    auto synced = CallsFor(tmp);
    ASSERT_EQ(synced.size(), 1u) << "the data is synced once, under its temporary name";
    if (k.size >= 0) EXPECT_EQ(synced[0].size, k.size);
    EXPECT_EQ(synced[0].size, static_cast<int64_t>(fs::file_size(final))) << "synced whole";
    EXPECT_EQ(CallsFor(matches).size(), 1u) << "and the folder after the rename";

    // A sync that fails: the write does not count, and nothing takes the record's name.
    fs::remove(final);
    failNext = true;
    EXPECT_FALSE(k.write());
    failNext = false;
    EXPECT_FALSE(fs::exists(final));
    EXPECT_FALSE(fs::exists(tmp));
  }
}

TEST_F(FileSyncTest, AReportIsSyncedWholeAndOneWhoseSyncFailsIsRefusedAndCutAway) {
  const fs::path path = dir / "reports.jsonl";
  ReportStore store(path.string(), 1 << 20);
  ASSERT_EQ(store.Append(1, "127.0.0.1", {{"info", "first"}}), ReportStore::Result::Stored);
  auto synced = CallsFor(path);
  ASSERT_EQ(synced.size(), 1u);
  const auto first = static_cast<int64_t>(fs::file_size(path));
  EXPECT_EQ(synced[0].size, first) << "synced with the whole line in it";

  failNext = true;
  EXPECT_EQ(store.Append(2, "127.0.0.1", {{"info", "second"}}), ReportStore::Result::Full);
  failNext = false;
  EXPECT_EQ(static_cast<int64_t>(fs::file_size(path)), first) << "an unsynced report is not kept";
  EXPECT_EQ(store.Append(3, "127.0.0.1", {{"info", "third"}}), ReportStore::Result::Stored);
  EXPECT_EQ(CallsFor(path).size(), 3u);
}

}  // namespace
