// Level files: what a good level reads as, and the one error line of a refused level.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <unistd.h>

#include "base/Log.h"
#include "players/GameRuleTest.h"
#include "sim/World.h"
#include "sim/level/LevelLoader.h"
#include "tests/sim/RecordingHost.h"

namespace {

// Collects every log line written while it lives.
class LogCapture {
 public:
  // The listener holds this object's address, so the capture has to stay where it was built for as
  // long as it listens.
  LogCapture() : handle(Log::AddListener([this](const std::string& line) { lines.push_back(line); })) {}
  // Unregistering has to happen before the vector is destroyed; a listener left behind would write
  // into a dead object at the next log line.
  ~LogCapture() { Log::RemoveListener(handle); }
  std::vector<std::string> lines;

 private:
  int handle;
};

// The four stones write their kind in different ways: by name, as the number 9, as the number 99,
// and by the name spelled transpot. Fields that a stone leaves out, such as iVal1 in the first,
// are expected at their defaults.
TEST(LevelLoaderTest, ReadsStonesInOrderWithDefaults) {
  const char* text = R"({
    "stageConfig": {"top": 6.5, "left": -3},
    "stones": [
      {"x": 2.0, "y": -1.0, "width": 3, "height": 1, "data": {"boxType": "stone", "depth": 4}},
      {"x": 0.1, "y": 0.3, "width": 1, "height": 1,
       "data": {"boxType": 9, "iVal1": -2, "iVal2": 50, "vec": [5.0, 0.1]}},
      {"x": 0, "y": 0, "width": 1, "height": 1, "data": {"boxType": 99}},
      {"x": 0, "y": 0, "width": 1, "height": 1, "data": {"boxType": "transpot"}}
    ]})";
  // Parse works on the text itself. The second argument is the name that error lines carry, as the
  // refusal test shows with levels/x.json.
  auto level = LevelLoader::Parse(text, "inline");
  ASSERT_TRUE(level);
  EXPECT_EQ(level->stageConfig.top, 6.5f);
  // The text sets top and left alone, so bottom 2.0 and right 1.0 come from the defaults. A
  // partial stageConfig overrides field by field and does not blank the rest.
  EXPECT_EQ(level->stageConfig.bottom, 2.0f);
  EXPECT_EQ(level->stageConfig.left, -3.0f);
  EXPECT_EQ(level->stageConfig.right, 1.0f);
  // Fatal on purpose, because the checks below index up to stone 3.
  ASSERT_EQ(level->stones.size(), 4u);
  const JStone& s0 = level->stones[0];
  EXPECT_EQ(s0.pos.x, 2.0f);
  EXPECT_EQ(s0.pos.y, -1.0f);
  EXPECT_EQ(s0.width, 3);
  EXPECT_EQ(s0.data.boxType, BOX_TYPE::stone);
  EXPECT_EQ(s0.data.iVal1, 0);
  EXPECT_EQ(s0.data.depth, 4);
  const JStone& s1 = level->stones[1];
  // Read as double, then rounded once to float.
  EXPECT_EQ(s1.pos.x, static_cast<float>(0.1));
  EXPECT_EQ(s1.data.boxType, BOX_TYPE::lsnmover);
  EXPECT_EQ(s1.data.iVal1, -2);
  EXPECT_EQ(s1.data.iVal2, 50);
  EXPECT_EQ(s1.data.vec.y, static_cast<float>(0.1));
  // A kind given as a number is kept as it is, even 99, whereas an unknown name such as rock
  // refuses the whole level.
  EXPECT_EQ(static_cast<int>(level->stones[2].data.boxType), 99);
  EXPECT_EQ(level->stones[3].data.boxType, BOX_TYPE::transpot);
}

// An empty stones list is a valid level. Leaving the list out is not, as the "no stones" case of
// the refusal test shows.
TEST(LevelLoaderTest, StageConfigIsOptional) {
  auto level = LevelLoader::Parse(R"({"stones": []})", "inline");
  ASSERT_TRUE(level);
  EXPECT_EQ(level->stageConfig.top, 4.0f);
  EXPECT_EQ(level->stageConfig.left, -2.0f);
  EXPECT_TRUE(level->stones.empty());
}

TEST(LevelLoaderTest, RefusedLevelsLogOneLineNamingFileAndStone) {
  const std::string good = R"({"x": 0, "y": 0, "width": 1, "height": 1, "data": {"boxType": "stone"}})";
  // Puts the stone under test after a good one. The expected "stone 1" then proves that stones are
  // counted from 0 and that the index belongs to the bad stone, not to the first one.
  auto withSecond = [&](const std::string& stone) { return R"({"stones": [)" + good + "," + stone + "]}"; };
  struct Case {
    const char* name;
    std::string text;
    std::string expected;  // part of the error line after the file name
  };
  // Several values sit just past a limit: 4294967296 is 2 to the 32nd, 3.5e38 is slightly beyond
  // the largest float (about 3.4e38), and 10001 is one above the largest size. Texts about a stone
  // start with a space and texts about the whole file with a colon, so both can be appended
  // directly to the file name.
  const std::vector<Case> cases = {
      {"unknown kind name", withSecond(R"({"x":0,"y":0,"width":1,"height":1,"data":{"boxType":"rock"}})"),
       " stone 1: unknown boxType rock"},
      {"width 0", withSecond(R"({"x":0,"y":0,"width":0,"height":1,"data":{"boxType":"stone"}})"),
       " stone 1: width below 1"},
      {"height -1", withSecond(R"({"x":0,"y":0,"width":1,"height":-1,"data":{"boxType":0}})"),
       " stone 1: height below 1"},
      {"mover without steps",
       withSecond(R"({"x":0,"y":0,"width":1,"height":1,"data":{"boxType":"lsnmover","iVal1":1}})"),
       " stone 1: lsnmover iVal2 below 1"},
      {"integer mover without steps",
       withSecond(R"({"x":0,"y":0,"width":1,"height":1,"data":{"boxType":9,"iVal2":0}})"),
       " stone 1: lsnmover iVal2 below 1"},
      {"fractional width", withSecond(R"({"x":0,"y":0,"width":1.5,"height":1,"data":{"boxType":"stone"}})"),
       " stone 1: width is not a 32-bit integer"},
      {"iVal1 beyond 32 bits",
       withSecond(R"({"x":0,"y":0,"width":1,"height":1,"data":{"boxType":"stone","iVal1":4294967296}})"),
       " stone 1: iVal1 is not a 32-bit integer"},
      {"missing x", withSecond(R"({"y":0,"width":1,"height":1,"data":{"boxType":"stone"}})"), " stone 1: missing x"},
      {"x too large for a float", withSecond(R"({"x":1e300,"y":0,"width":1,"height":1,"data":{"boxType":"stone"}})"),
       " stone 1: x is out of range"},
      {"y just below the float range",
       withSecond(R"({"x":0,"y":-3.5e38,"width":1,"height":1,"data":{"boxType":"stone"}})"),
       " stone 1: y is out of range"},
      {"vec beyond the float range",
       withSecond(R"({"x":0,"y":0,"width":1,"height":1,"data":{"boxType":"triggerFlash","vec":[0,1e39]}})"),
       " stone 1: vec is not two numbers"},
      {"width above 10000", withSecond(R"({"x":0,"y":0,"width":10001,"height":1,"data":{"boxType":"transpot"}})"),
       " stone 1: width above 10000"},
      {"height near the int range",
       withSecond(R"({"x":0,"y":0,"width":1,"height":2147483647,"data":{"boxType":"stone"}})"),
       " stone 1: height above 10000"},
      {"missing kind", withSecond(R"({"x":0,"y":0,"width":1,"height":1,"data":{}})"), " stone 1: missing boxType"},
      {"bad vec", withSecond(R"({"x":0,"y":0,"width":1,"height":1,"data":{"boxType":"triggerFlash","vec":[1]}})"),
       " stone 1: vec is not two numbers"},
      {"stone not an object", withSecond("3"), " stone 1: not an object"},
      {"not JSON", "{\"stones\": [", ": not valid JSON"},
      {"no stones", "{}", ": no stones list"},
      {"bad camera", R"({"stageConfig": {"top": "high"}, "stones": []})", ": stageConfig top is not a number"},
  };
  for (const Case& c : cases) {
    // A new capture for each case, so the count of one line below covers this case alone.
    LogCapture log;
    EXPECT_FALSE(LevelLoader::Parse(c.text, "levels/x.json")) << c.name;
    // Fatal, since lines[0] is read next and would not exist if nothing had been logged.
    ASSERT_EQ(log.lines.size(), 1u) << c.name;
    EXPECT_EQ(log.lines[0], "Level refused:levels/x.json" + c.expected) << c.name;
  }
  EXPECT_TRUE(
      LevelLoader::Parse(withSecond(R"({"x":0,"y":0,"width":10000,"height":10000,"data":{"boxType":"stone"}})"), "big"))
      << "10000 is the largest size, not above it";
}

TEST(LevelLoaderTest, ReadsAFileAndRefusesAMissingOne) {
  // The process id in the name keeps test processes that run at the same time out of each other's
  // directory.
  auto dir = std::filesystem::temp_directory_path() / ("bp_level_test_" + std::to_string(::getpid()));
  std::filesystem::create_directories(dir);
  std::string path = (dir / "stage_7.json").string();
  {
    // The enclosing block ends the stream's life, which flushes and closes the file before Load
    // reads it.
    std::ofstream out(path);
    out << R"({"stones": [{"x": 1, "y": 2, "width": 4, "height": 2,
                           "data": {"boxType": "birthPoint"}}]})";
  }
  auto level = LevelLoader::Load(path);
  ASSERT_TRUE(level);
  ASSERT_EQ(level->stones.size(), 1u);
  EXPECT_EQ(level->stones[0].data.boxType, BOX_TYPE::birthPoint);

  // Starts listening after the good load, so the comparison below sees nothing but the lines of
  // the refused one.
  LogCapture log;
  std::string missing = (dir / "stage_8.json").string();
  EXPECT_FALSE(LevelLoader::Load(missing));
  // The end of the line is the system's own text for a missing file, so the whole message is
  // compared, reason included.
  EXPECT_EQ(log.lines,
            std::vector<std::string>{"Level refused:" + missing + ": cannot be read: No such file or directory"});
  std::filesystem::remove_all(dir);
}

// Of the six stones, just the first becomes a box. The birth point leaves its position in birthPos
// instead, and the other four kinds, given by number or by name, add nothing to the list.
TEST(LevelLoaderTest, KindsThatBuildNothingAddNoBox) {
  auto level = LevelLoader::Parse(R"({"stones": [
      {"x": 0, "y": 0, "width": 2, "height": 1, "data": {"boxType": "stone"}},
      {"x": 0, "y": 0, "width": 1, "height": 1, "data": {"boxType": 14}},
      {"x": 0, "y": 0, "width": 1, "height": 1, "data": {"boxType": -1}},
      {"x": 0, "y": 0, "width": 1, "height": 1, "data": {"boxType": "player"}},
      {"x": 0, "y": 0, "width": 1, "height": 1, "data": {"boxType": "upStone"}},
      {"x": 3, "y": 1, "width": 1, "height": 1, "data": {"boxType": "birthPoint"}}]})",
                                  "inline");
  ASSERT_TRUE(level);
  RecordingHost host;
  World world(std::make_unique<GameRuleTest>(), host, WorldContext::Process());
  // The world's constructor needs the host, so the link back can be set only once both exist.
  // Declared first, the host is also destroyed last.
  host.world = &world;
  for (const JStone& s : level->stones) world.AddStaticBox(s);
  EXPECT_EQ(world.staticBoxList.size(), 1u);
  EXPECT_EQ(world.birthPos.x, 3.0f);
  EXPECT_EQ(world.birthPos.y, 1.0f);
}

}  // namespace
