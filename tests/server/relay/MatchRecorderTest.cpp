// The match record on real files: modes, contents, and the limit on how many are kept.
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <google/protobuf/util/json_util.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "server/relay/MatchRecorder.h"

namespace fs = std::filesystem;

namespace {

class MatchRecorderTest : public ::testing::Test {
 protected:
  void SetUp() override {
    dir = fs::temp_directory_path() / ("bp-matches-" + std::to_string(::getpid()) + "-" +
                                       ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::remove_all(dir);
  }
  void TearDown() override { fs::remove_all(dir); }

  static std::string Read(const fs::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static int Mode(const fs::path& p) {
    struct stat st {};
    return ::stat(p.c_str(), &st) == 0 ? static_cast<int>(st.st_mode & 0777) : -1;
  }
  static jproto::RoomInfoNotify RoomInfo(uint32_t uid) {
    jproto::RoomInfoNotify r;
    r.set_roomuid(uid);
    r.set_stageid(0);  // a default value must still be written out
    r.set_randidx(999);
    r.set_ival1(20);
    r.set_ival2(30);
    r.set_matchtimemax(120);
    r.set_playercount(2);
    r.add_playernamelist("Alice");
    r.add_playernamelist("Bob");
    r.add_playeruidlist("1");
    r.add_playeruidlist("2");
    return r;
  }
  bool Has(uint32_t uid, const char* suffix) const { return fs::exists(dir / (std::to_string(uid) + suffix)); }

  fs::path dir;
};

TEST_F(MatchRecorderTest, WritesThreePrivateFilesThatReadBack) {
  MatchRecorder rec(dir.string());
  ASSERT_TRUE(rec.WriteRoom(7, RoomInfo(7)));
  ASSERT_TRUE(rec.WriteFrames(7, {1, 0, 0x80, 2}));
  ASSERT_TRUE(rec.WriteResult(7, R"({"reason":"scored"})"));
  EXPECT_EQ(Mode(dir), 0700);
  for (const char* s : {".room.json", ".frames", ".result.json"}) {
    EXPECT_EQ(Mode(dir / (std::string("7") + s)), 0600) << s;
  }
  EXPECT_EQ(Read(dir / "7.frames"), std::string("\x01\x00\x80\x02", 4));
  const std::string room = Read(dir / "7.room.json");
  EXPECT_NE(room.find("\"stageId\":0"), std::string::npos) << room;
  jproto::RoomInfoNotify back;
  ASSERT_TRUE(google::protobuf::util::JsonStringToMessage(room, &back).ok());
  EXPECT_EQ(back.SerializeAsString(), RoomInfo(7).SerializeAsString());
  EXPECT_TRUE(fs::directory_iterator(dir) != fs::directory_iterator());
  for (const auto& e : fs::directory_iterator(dir)) {
    EXPECT_EQ(e.path().extension() == ".tmp", false) << "a temporary file was left";
  }
}

// The oldest match goes when one more than the limit is recorded, counting the matches of
// an earlier run; a uid recorded again loses its old frames and result.
TEST_F(MatchRecorderTest, KeepsTheLastMatchesAcrossRuns) {
  {
    MatchRecorder rec(dir.string(), 3);
    for (uint32_t uid = 1; uid <= 3; ++uid) {
      rec.WriteRoom(uid, RoomInfo(uid));
      rec.WriteFrames(uid, {0});
      rec.WriteResult(uid, "{}");
      // Distinct times, so the next run sees the order.
      fs::last_write_time(dir / (std::to_string(uid) + ".room.json"),
                          fs::file_time_type::clock::now() - std::chrono::seconds(10 - uid));
    }
  }
  MatchRecorder rec(dir.string(), 3);
  rec.WriteRoom(4, RoomInfo(4));
  EXPECT_FALSE(Has(1, ".room.json"));
  EXPECT_FALSE(Has(1, ".frames"));
  EXPECT_FALSE(Has(1, ".result.json"));
  EXPECT_TRUE(Has(2, ".room.json"));
  EXPECT_TRUE(Has(4, ".room.json"));

  rec.WriteRoom(2, RoomInfo(2));  // uid 2 again, as after a restart
  EXPECT_TRUE(Has(2, ".room.json"));
  EXPECT_FALSE(Has(2, ".result.json"));
  EXPECT_FALSE(Has(2, ".frames"));
  rec.WriteRoom(5, RoomInfo(5));  // 3 is now the oldest
  EXPECT_FALSE(Has(3, ".room.json"));
  EXPECT_TRUE(Has(2, ".room.json"));
}

// The digests the lobby hands over sit beside the room's other files and go with them.
TEST_F(MatchRecorderTest, TheDigestsFileIsPrivateAndGoesWithItsMatch) {
  MatchRecorder rec(dir.string(), 1);
  ASSERT_TRUE(rec.WriteRoom(7, RoomInfo(7)));
  const std::string text = "# room 7\n30 0 00000000000000ab\n30 1 00000000000000ab\n";
  ASSERT_TRUE(rec.WriteDigests(7, text));
  EXPECT_EQ(Read(dir / "7.digests"), text);
  EXPECT_EQ(Mode(dir / "7.digests"), 0600);
  ASSERT_TRUE(rec.WriteRoom(8, RoomInfo(8)));  // one match kept: 7 goes
  EXPECT_FALSE(Has(7, ".room.json"));
  EXPECT_FALSE(Has(7, ".digests"));
}

TEST_F(MatchRecorderTest, AFileThatCannotBeWrittenIsReported) {
  MatchRecorder rec(dir.string());
  fs::create_directories(dir / "9.frames");  // a folder where the file should go
  EXPECT_FALSE(rec.WriteFrames(9, {1, 2}));
  EXPECT_TRUE(rec.WriteResult(9, "{}"));
}

}  // namespace
