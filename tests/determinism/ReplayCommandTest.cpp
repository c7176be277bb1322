// The replay command end to end on real files: its argument errors, the dump's form, the
// order of a step's events, and every bundled level played to the score box.
#include <csignal>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <sstream>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include "app/DigestFile.h"
#include "app/ReplayCommand.h"
#include "app/ReplayHost.h"
#include "base/Log.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "players/PlayerBox.h"
#include "sim/Config.h"
#include "sim/FreshWorldContext.h"
#include "sim/World.h"
#include "sim/WorldDigest.h"
#include "sim/level/LevelLoader.h"

namespace {

namespace fs = std::filesystem;

// The bundled levels and the committed frame streams are found below this folder.
const std::string kRoot = BP_SOURCE_DIR;
// A one-player room given as JSON text. With one player a frame is one byte, so a file of 3 bytes
// holds 3 frames. The --room option also takes a path, as the file cases below show.
const std::string kRoom1 = R"({"stageId":0,"randIdx":1,"iVal1":20,"iVal2":30,"matchTimeMax":120,"playerCount":1})";

// What one run of the command leaves behind: its exit status, the text it wrote to its output
// stream and the messages it logged, in order.
struct Result {
  int status;
  std::string out;
  std::vector<std::string> log;
};

// Runs the command inside the test process. A temporary file takes the place of standard output
// and a log listener collects the messages, so tests can check status, output and errors apart
// from one another.
Result Replay(const std::vector<std::string>& args) {
  Result r;
  int handle = Log::AddListener([&](const std::string& line) { r.log.push_back(line); });
  std::FILE* out = std::tmpfile();
  r.status = ReplayCommand::Run(args, out);
  // Going back to the start is needed before reading, since C streams require a flush or a
  // reposition between writing and reading the same file.
  std::rewind(out);
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, out)) > 0) r.out.append(buf, n);
  std::fclose(out);
  // The listener holds a reference to the local r, so it has to go before the function returns; a
  // later log line would otherwise write into a dead object.
  Log::RemoveListener(handle);
  return r;
}

// Splits text at newlines. A final newline adds no empty entry: "a\nb\n" gives two lines, so the
// counts in the tests are counts of real lines.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// A folder of small input files, removed afterwards.
class ReplayFiles : public ::testing::Test {
 protected:
  void SetUp() override {
    // The test's name is part of the folder's name, so two tests of this fixture do not share
    // files. Calling this twice in one test is fine: create_directories accepts a folder that
    // exists already.
    dir = fs::temp_directory_path() /
          ("bp_replay_test_" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "_" +
           ::testing::UnitTest::GetInstance()->current_test_info()->name());
    fs::create_directories(dir);
  }
  void TearDown() override { fs::remove_all(dir); }
  // Writes the bytes unchanged, replacing a file of that name, and returns the full path. The
  // temporary stream closes at the end of its statement, so the file is complete before a caller
  // can hand the path to the command.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::string path = (dir / name).string();
    std::ofstream(path, std::ios::binary) << bytes;
    return path;
  }

  fs::path dir;
};

// Runs a table of bad command lines. Each must give status 2, nothing on the output and exactly
// one log line with the expected start.
TEST_F(ReplayFiles, BadInputGivesOneErrorAndStatus2) {
  // A valid level, for the cases where something other than the level is at fault.
  std::string level =
      Write("level.json", R"({"stones": [{"x":0,"y":-3,"width":10,"height":1,"data":{"boxType":"stone"}}]})");
  // Differs from the good level just in its width of 0, which the loader refuses as below 1.
  std::string badLevel =
      Write("bad.json", R"({"stones": [{"x":0,"y":-3,"width":0,"height":1,"data":{"boxType":"stone"}}]})");
  // Three bytes are three whole frames for one player but one and a half for two, so the same file
  // serves the good and the uneven case.
  std::string frames3 = Write("three.frames", std::string(3, '\0'));
  std::string room2File = Write("room.json", R"({"playerCount": 2})");
  std::string missing = (dir / "missing").string();
  // Valid JSON, but one byte beyond the level limit.
  std::string bigLevel = Write("big.json", std::string(16u << 20, ' ') + "{}");
  // The explicit length keeps the bytes after the embedded NUL; without it std::string would stop
  // there. The JSON before it takes 14 bytes (offsets 0 to 13), hence offset 14 in the expected
  // error.
  std::string nulLevel = Write("nul.json", std::string(R"({"stones": []})"
                                                       "\0"
                                                       R"(, "junk")",
                                                       24));
  // A FIFO nobody writes to: opening it the ordinary way would wait for ever.
  std::string fifo = (dir / "fifo").string();
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  struct Case {
    const char* name;
    std::vector<std::string> args;
    std::string error;  // the start of the one log line
  };
  // Some cases have more than one fault, which fixes the order of the checks: the unknown flag and
  // the flag without a value are reported although --room and --frames are missing as well, and
  // with no arguments at all --level is the one named.
  const std::vector<Case> cases = {
      {"no arguments", {}, "replay: --level is missing"},
      {"no dump", {"--level", level, "--room", kRoom1, "--frames", frames3}, "replay: --dump is missing"},
      {"unknown flag", {"--level", level, "--fast", "--dump"}, "replay: unknown argument --fast"},
      {"flag without value", {"--dump", "--level"}, "replay: --level needs a value"},
      {"local player not a number",
       {"--level", level, "--room", kRoom1, "--frames", frames3, "--local-player", "1x", "--dump"},
       "replay: --local-player needs a whole number, not 1x"},
      {"missing level",
       {"--level", missing, "--room", kRoom1, "--frames", frames3, "--dump"},
       "Level refused:" + missing + ": cannot be read"},
      {"refused level",
       {"--level", badLevel, "--room", kRoom1, "--frames", frames3, "--dump"},
       "Level refused:" + badLevel + " stone 0: width below 1"},
      {"missing room file",
       {"--level", level, "--room", missing, "--frames", frames3, "--dump"},
       "replay: cannot read the room file"},
      {"room not JSON",
       {"--level", level, "--room", "{playerCount", "--frames", frames3, "--dump"},
       "replay: the room is not a valid room description"},
      {"room without players",
       {"--level", level, "--room", R"({"stageId":0})", "--frames", frames3, "--dump"},
       "replay: the room needs a positive playerCount, not 0"},
      {"negative players",
       {"--level", level, "--room", R"({"playerCount":-1})", "--frames", frames3, "--dump"},
       "replay: the room needs a positive playerCount, not -1"},
      {"missing frames",
       {"--level", level, "--room", kRoom1, "--frames", missing, "--dump"},
       "replay: cannot read the frames file"},
      // A folder opens like a file and fails only when read.
      {"folder as level",
       {"--level", dir.string(), "--room", kRoom1, "--frames", frames3, "--dump"},
       "Level refused:" + dir.string() + ": cannot be read"},
      {"folder as room",
       {"--level", level, "--room", dir.string(), "--frames", frames3, "--dump"},
       "replay: cannot read the room file"},
      {"folder as frames",
       {"--level", level, "--room", kRoom1, "--frames", dir.string(), "--dump"},
       "replay: cannot read the frames file"},
      // Only regular files are read, each kind up to its limit.
      {"level is a device",
       {"--level", "/dev/zero", "--room", kRoom1, "--frames", frames3, "--dump"},
       "Level refused:/dev/zero: cannot be read: not a regular file"},
      {"room is a device",
       {"--level", level, "--room", "/dev/zero", "--frames", frames3, "--dump"},
       "replay: cannot read the room file /dev/zero: not a regular file"},
      {"frames are a device",
       {"--level", level, "--room", kRoom1, "--frames", "/dev/zero", "--dump"},
       "replay: cannot read the frames file /dev/zero: not a regular file"},
      {"frames are a FIFO",
       {"--level", level, "--room", kRoom1, "--frames", fifo, "--dump"},
       "replay: cannot read the frames file " + fifo + ": not a regular file"},
      {"level above its limit",
       {"--level", bigLevel, "--room", kRoom1, "--frames", frames3, "--dump"},
       "Level refused:" + bigLevel + ": cannot be read: larger than 16 MiB"},
      {"bytes after a NUL in the level",
       {"--level", nulLevel, "--room", kRoom1, "--frames", frames3, "--dump"},
       "Level refused:" + nulLevel + ": a NUL byte at offset 14"},
      {"frames not whole",
       {"--level", level, "--room", room2File, "--frames", frames3, "--dump"},
       "replay: the frames file " + frames3 + " holds 3 bytes, not a multiple of playerCount 2"},
  };
  for (const Case& c : cases) {
    Result r = Replay(c.args);
    EXPECT_EQ(r.status, 2) << c.name;
    // Input is checked before output starts, so a refused run must not leave part of a dump
    // behind.
    EXPECT_TRUE(r.out.empty()) << c.name;
    // An assertion that ends the test, because the next line reads log[0], which does not exist
    // when nothing was logged.
    ASSERT_EQ(r.log.size(), 1u) << c.name;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    // The rest of the message, such as a system's reason, is left open.
    EXPECT_EQ(r.log[0].rfind(c.error, 0), 0u) << c.name << ": " << r.log[0];
  }
}

// Fixes the dump's exact form. Each step gives 7 lines here: the step header, four boxes (stone,
// trigger, two players) and two player lines. The birth point gets no box line; the players simply
// start at its x.
TEST_F(ReplayFiles, DumpsEveryBoxAndPlayerAfterEveryStep) {
  std::string level = Write("level.json", R"({"stones": [
      {"x": -6, "y": -3, "width": 10, "height": 1, "data": {"boxType": "stone"}},
      {"x": 2, "y": 0.5, "width": 1, "height": 1, "data": {"boxType": "triggerScore"}},
      {"x": -6, "y": -2, "width": 1, "height": 1, "data": {"boxType": "birthPoint"}}]})");
  // Two players, three frames: player 1 holds left from the first frame.
  std::string frames = Write("f.frames", std::string("\x00\x01\x00\x01\x00\x01", 6));
  Result r =
      Replay({"--level", level, "--room", R"({"playerCount":2,"matchTimeMax":1})", "--frames", frames, "--dump"});
  ASSERT_EQ(r.status, 0) << (r.log.empty() ? "" : r.log[0]);
  std::vector<std::string> lines = Lines(r.out);
  // Three steps of 7 lines, so step 2 starts at index 7 and step 3 at 14. Player 1's line is the
  // seventh of its step: indexes 6, 13 and 20.
  ASSERT_EQ(lines.size(), 3u * 7u);
  // The second number counts down the match time in steps: one second is 30 steps, so 29 are left
  // after the first.
  EXPECT_EQ(lines[0], "step 1 29");
  // -6.0f and -3.0f as bit patterns; a stone does not move and is solid.
  EXPECT_EQ(lines[1], "b 0 stone c0c00000 c0400000 00000000 00000000 0 1");
  // 40000000 is 2.0f and 3f000000 is 0.5f. The last field is 0 where the stone has 1, since the
  // score trigger is not solid.
  EXPECT_EQ(lines[2], "b 1 triggerScore 40000000 3f000000 00000000 00000000 0 0");
  // The x is that of the birth point, -6.0f. The check stops there, so the fields after it are not
  // fixed by this test.
  EXPECT_EQ(lines[3].rfind("b 2 player c0c00000 ", 0), 0u) << lines[3];
  EXPECT_EQ(lines[5], "p 0 idle none 0 100 0");
  // Player 1 already holds left in this frame but still shows as idle; the move state first
  // appears in the line of step 2.
  EXPECT_EQ(lines[6], "p 1 idle none 0 100 0");
  EXPECT_EQ(lines[7], "step 2 28");
  EXPECT_EQ(lines[13], "p 1 move none 0 100 0");
  EXPECT_EQ(lines[20], "p 1 move none 0 100 1");
}

// Status 1 stands for output that failed, as opposed to the 2 for bad input.
TEST_F(ReplayFiles, ADumpThatCannotBeWrittenIsAFailure) {
  std::string level = Write("level.json", R"({"stones": []})");
  std::string frames = Write("f.frames", std::string(10, '\0'));
  // A full disk: every write fails.
  std::FILE* full = std::fopen("/dev/full", "w");
  // Opening /dev/full succeeds on Linux; it is the writes that fail, with the error for a full
  // disk.
  ASSERT_NE(full, nullptr);
  std::vector<std::string> log;
  int handle = Log::AddListener([&](const std::string& line) { log.push_back(line); });
  // The dump of ten frames is short and can sit in the stream's buffer, so the error may not show
  // until a flush. The status is taken before the fclose below, so the command has to flush and
  // check the stream itself.
  int status = ReplayCommand::Run({"--level", level, "--room", kRoom1, "--frames", frames, "--dump"}, full);
  Log::RemoveListener(handle);
  std::fclose(full);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(log, std::vector<std::string>{"replay: the dump could not be written"});
}

// `replay ... | head`: the reader goes away while the dump is written. That is a dump that
// could not be written (1), not a death by SIGPIPE.
TEST_F(ReplayFiles, AReaderThatGoesAwayIsAFailureNotASignal) {
  // Signal handling belongs to the whole process. Had something run earlier ignored SIGPIPE, the
  // test would pass even if the command did nothing about the signal.
  std::signal(SIGPIPE, SIG_DFL);  // as a fresh process has it
  std::string level = Write("level.json", R"({"stones": []})");
  std::string frames = Write("f.frames", std::string(10, '\0'));
  int fds[2];
  ASSERT_EQ(::pipe(fds), 0);
  ::close(fds[0]);
  // With the read end closed, a write raises SIGPIPE, or fails with EPIPE where the signal is
  // ignored. The stream takes over fds[1], so the fclose below closes the descriptor too.
  std::FILE* gone = ::fdopen(fds[1], "w");
  ASSERT_NE(gone, nullptr);
  std::vector<std::string> log;
  int handle = Log::AddListener([&](const std::string& line) { log.push_back(line); });
  int status = ReplayCommand::Run({"--level", level, "--room", kRoom1, "--frames", frames, "--dump"}, gone);
  Log::RemoveListener(handle);
  std::fclose(gone);
  EXPECT_EQ(status, 1);
  EXPECT_EQ(log, std::vector<std::string>{"replay: the dump could not be written"});
}

// Uses 31 frames, one more than the 30 steps of a one-second match, so that the step after the end
// is in the dump too.
TEST_F(ReplayFiles, EventsOfAStepComeInTheOrderTheyHappened) {
  std::string level =
      Write("level.json", R"({"stones": [{"x":0,"y":-3,"width":10,"height":1,"data":{"boxType":"stone"}}]})");
  // A one-second match with a one-second red light: the last red light and the end of the
  // match time fall in the same step, red light first.
  std::string frames = Write("f.frames", std::string(31, '\0'));
  Result r =
      Replay({"--level", level, "--room", R"({"randIdx":0,"iVal1":1,"iVal2":1,"matchTimeMax":1,"playerCount":1})",
              "--frames", frames, "--local-player", "0", "--dump"});
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> events;
  for (const std::string& line : Lines(r.out)) {
    // Keeps step headers and event lines and drops those of boxes and players, so that an event's
    // place between two headers tells its step.
    if (line.rfind("step ", 0) == 0 || line.rfind("e ", 0) == 0) events.push_back(line);
  }
  // Safe to cut four entries off the end: the status was 0 and 31 steps give at least 31 headers.
  std::vector<std::string> tail(events.end() - 4, events.end());
  // Events follow the header of their own step. The clock reaches 0 in step 30 and stays there in
  // step 31, with no second TimeOver.
  EXPECT_EQ(tail, (std::vector<std::string>{"step 30 0", "e RED_LIGHT", "e TimeOver 0 30", "step 31 0"}));

  // The host's two flags: no time limit keeps the clock running below 0 and reports nothing.
  Result debug =
      Replay({"--level", level, "--room", R"({"randIdx":0,"iVal1":1,"iVal2":1,"matchTimeMax":1,"playerCount":1})",
              "--frames", frames, "--no-time-limit", "--dump"});
  // Without the limit the same countdown goes on: 30 steps of match time less 31 played gives -1.
  EXPECT_NE(debug.out.find("step 31 -1\n"), std::string::npos);
  EXPECT_EQ(debug.out.find("TimeOver"), std::string::npos);
}

// Every bundled level is won by its committed frame stream: player 0 scores and ranks first.
TEST(BundledLevels, CommittedStreamsReachTheScoreBox) {
  int levels = 0;
  // Levels are numbered from 0 without gaps; the loop ends at the first number that has no file,
  // so a level after a gap would not be played.
  for (int n = 0; fs::exists(kRoot + "/assets/stage/stage_" + std::to_string(n) + ".json"); ++n) {
    ++levels;
    std::string name = "stage_" + std::to_string(n);
    // Here the room comes from a file, while most other tests pass it as JSON text.
    Result r = Replay({"--level", kRoot + "/assets/stage/" + name + ".json", "--room",
                       kRoot + "/tests/data/stage/room_1p.json", "--frames",
                       kRoot + "/tests/data/stage/" + name + ".frames", "--dump"});
    ASSERT_EQ(r.status, 0) << name << ": " << (r.log.empty() ? "" : r.log[0]);
    std::vector<std::string> lines = Lines(r.out);
    std::string lastPlayer;
    int scores = 0;
    for (const std::string& line : lines) {
      // Overwritten at every match, so after the loop it holds player 0's state in the last step.
      if (line.rfind("p 0 ", 0) == 0) lastPlayer = line;
      if (line.rfind("e GetScore 0 ", 0) == 0) ++scores;
    }
    // Exactly one score event: entering the score box must not be reported again in later steps.
    EXPECT_EQ(scores, 1) << name;
    EXPECT_EQ(lastPlayer.rfind("p 0 win none 1 ", 0), 0u) << name << ": " << lastPlayer;
  }
  // Without this a wrong root folder would find no level and the test would pass having checked
  // nothing.
  EXPECT_GE(levels, 1);
}

// A recorded match as the recorder keeps it: the room (every field, as JSON), the frames and
// the digests its two clients reported every 30 frames, worked out here on a world of its own.
class RecordedMatch : public ReplayFiles {
 protected:
  // Two clients, so each frame is two bytes: slot 0's input first, then slot 1's.
  static constexpr int kSlots = 2;
  // Has to equal the digestInterval in the room file written by SetUp, since the frame numbers of
  // the reports are worked out from it.
  static constexpr int kInterval = 30;

  // Writes the room and the frames, then plays the same match on a world built here, so the
  // expected digests do not come from the command under test. The digests file is left to each
  // test, which writes it sound or spoiled.
  void SetUp() override {
    ReplayFiles::SetUp();
    // A path without an ending: the command is given this and finds 7.room.json, 7.frames and
    // 7.digests by it.
    record = (dir / "7").string();
    Write("7.room.json",
          R"({"roomUid":7,"stageId":0,"randIdx":1,"iVal1":20,"iVal2":30,"matchTimeMax":120,"playerCount":2,)"
          R"("playerNameList":["a","b"],"playerUidList":["1","2"],"digestInterval":30})");
    std::ifstream script(kRoot + "/tests/data/stage/stage_0.frames", std::ios::binary);
    std::string one((std::istreambuf_iterator<char>(script)), std::istreambuf_iterator<char>());
    // Weaves two streams into one: slot 0 plays the level's committed input while slot 1 repeats
    // the same byte. Input A B becomes A 2 B 2.
    for (char b : one) {
      frames += b;
      frames += static_cast<char>(0x02);
    }
    Write("7.frames", frames);
    jproto::RoomInfoNotify room;
    // The values that steer the match must equal those in 7.room.json, or the digests worked out
    // here would belong to a different match.
    ASSERT_TRUE(
        ReplayCommand::ParseRoom(R"({"randIdx":1,"iVal1":20,"iVal2":30,"matchTimeMax":120,"playerCount":2})", room));
    auto level = LevelLoader::Load(kRoot + "/assets/stage/stage_0.json");
    ASSERT_TRUE(level);
    FreshWorldContext context;
    ReplayHost host(0, false, false);
    World world(room, host, context);
    // The level's boxes go in before the players and the players by slot, the order the dump shows
    // too. A different order would number the boxes differently.
    for (const JStone& stone : level->stones) world.AddStaticBox(stone);
    for (int id = 0; id < kSlots; ++id) world.AddPlayerBox(id);
    host.Dispatch(world);
    // Goes on while a whole frame is left. Both slots' input is applied before the one update, so
    // a step sees the input of its own frame.
    for (size_t at = 0; at + kSlots <= frames.size(); at += kSlots) {
      for (int s = 0; s < kSlots; ++s)
        world.Player(s)->Action(static_cast<uint8_t>(frames[at + static_cast<size_t>(s)]));
      world.Update(Config::GAME_STEP_TIME);
      host.Dispatch(world);
      world.ReleaseRetired();
      // A digest is taken after every 30th step, so digests[0] belongs to frame 30 and digests[1]
      // to frame 60.
      if (world.updateIdx % kInterval == 0) digests.push_back(WorldDigest::Compute(world));
    }
  }

  // The digests file with every report, in the order a server may receive them; `change`
  // may alter one slot's report before it is written.
  std::string DigestsText(bool withSections,
                          const std::function<void(int frame, int slot, WorldDigest::Value&)>& change = {}) {
    std::string text = "# world digests of room 7\n";
    for (size_t i = 0; i < digests.size(); ++i) {
      // Slots go from high to low, so reports of one frame do not come sorted by slot and the
      // command cannot lean on that.
      for (int slot = kSlots - 1; slot >= 0; --slot) {
        // A copy, so that a change made to one slot's report leaves the expected digests and the
        // other slot's report as they are.
        WorldDigest::Value v = digests[i];
        int frame = static_cast<int>(i + 1) * kInterval;
        if (change) change(frame, slot, v);
        text += DigestFile::Line(frame, slot, v, withSections);
      }
    }
    return text;
  }

  std::string record;
  std::string frames;
  std::vector<WorldDigest::Value> digests;
};

// Each case writes its own digests file beside the same room and frames, then compares the status
// and the whole output, which is one line.
TEST_F(RecordedMatch, VerifyChecksEveryReportAndNamesTheFirstDivergence) {
  // Makes sure digests[1], used for the expected text, exists and that reports follow frame 60, so
  // that naming the first divergence means something.
  ASSERT_GT(digests.size(), 5u);
  const std::string frameCount = std::to_string(frames.size() / kSlots);
  // Flips the lowest bit of the players section and of the whole digest in slot 1's reports from
  // frame 60 on. Frame 30 still agrees and later frames differ too, so frame 60 is the one to be
  // named.
  auto tamperPlayers = [](int frame, int slot, WorldDigest::Value& v) {
    if (slot != 1 || frame < 60) return;
    v.sections[static_cast<size_t>(WorldDigest::Section::players)] ^= 1;
    v.digest ^= 1;
  };
  struct Case {
    const char* name;
    std::string digests;
    int status;
    std::vector<std::string> out;
  };
  // An agreeing record names the frames it covers: up to the last report, or all recorded frames
  // when a report lies past them. With 1000 frames there would be 33 digests per slot, giving 990
  // in the first case and 1000 in the last.
  const Case cases[] = {
      {"every report agrees",
       DigestsText(true),
       0,
       {"verify: " + record + ": " + std::to_string(digests.size() * kSlots) + " digests of 2 slots agree over " +
        std::to_string(digests.size() * kInterval) + " frames"}},
      {"slot 1 from frame 60 on",
       DigestsText(true, tamperPlayers),
       1,
       {"verify: " + record + ": slot 1 diverged at frame 60: digest " + fmt::format("{:016x}", digests[1].digest ^ 1) +
        ", replay " + fmt::format("{:016x}", digests[1].digest) + "; differs in players"}},
      {"a record without section digests",
       DigestsText(false, tamperPlayers),
       1,
       {"verify: " + record + ": slot 1 diverged at frame 60: digest " + fmt::format("{:016x}", digests[1].digest ^ 1) +
        ", replay " + fmt::format("{:016x}", digests[1].digest) + "; the record holds no section digests"}},
      {"a report past the recorded frames",
       DigestsText(true) + DigestFile::Line(1000000, 0, digests[0], true),
       0,
       {"verify: " + record + ": " + std::to_string(digests.size() * kSlots) + " digests of 2 slots agree over " +
        frameCount + " frames (1 reported past the recorded frames, not checked)"}},
  };
  for (const Case& c : cases) {
    Write("7.digests", c.digests);
    Result r = Replay({"--verify", record});
    EXPECT_EQ(r.status, c.status) << c.name;
    EXPECT_EQ(Lines(r.out), c.out) << c.name;
  }
}

// Each case starts from a complete, agreeing record and spoils one thing, so the error can come
// from that alone.
TEST_F(RecordedMatch, VerifyRefusesABadRecordWithStatus2) {
  struct Case {
    const char* name;
    std::function<void()> spoil;
    std::string error;
  };
  // A digests file holding just a comment line counts as empty. One byte more in the frames makes
  // their count odd, which two slots cannot share. Stage 99 shows that the level is found by the
  // room's stageId.
  const Case cases[] = {
      {"no digests file", [&] { fs::remove(dir / "7.digests"); }, "replay: cannot read the digests file"},
      {"no digests in it", [&] { Write("7.digests", "# nothing\n"); }, "replay: the digests file"},
      {"a damaged line", [&] { Write("7.digests", DigestsText(true) + "60 1 nothex\n"); },
       "replay: the digests file " + record + ".digests is damaged: line"},
      {"a stage without a level", [&] { Write("7.room.json", R"({"stageId":99,"playerCount":2})"); }, "Level refused:"},
      {"frames cut inside a frame", [&] { Write("7.frames", frames + "x"); }, "replay: the frames file"},
      {"with a room given as well", [&] {}, "replay: --verify takes the room and the frames from the record"},
  };
  for (const Case& c : cases) {
    // Writes the room and frames files again, because the case before may have spoiled one of
    // them.
    SetUp();
    Write("7.digests", DigestsText(true));
    c.spoil();
    std::vector<std::string> args{"--verify", record};
    // This case needs an extra argument instead of a spoiled file. It is picked by its name, so
    // the name here and the one in the table must change together.
    if (std::string(c.name) == "with a room given as well") args.insert(args.end(), {"--room", kRoom1});
    Result r = Replay(args);
    EXPECT_EQ(r.status, 2) << c.name;
    ASSERT_FALSE(r.log.empty()) << c.name;
    // Looks at the last message, as other lines may be logged before the refusal.
    EXPECT_EQ(r.log.back().rfind(c.error, 0), 0u) << c.name << ": " << r.log.back();
    EXPECT_TRUE(r.out.empty()) << c.name;
  }
}

// Ten steps with an interval of 4 give digests after steps 4 and 8; the two steps left over give
// none.
TEST_F(ReplayFiles, DigestEveryNStepsPrintsTheStepAndItsDigest) {
  std::string level =
      Write("level.json", R"({"stones": [{"x":0,"y":-3,"width":10,"height":1,"data":{"boxType":"stone"}}]})");
  std::string frames = Write("ten.frames", std::string(10, '\x02'));
  Result r = Replay({"--level", level, "--room", kRoom1, "--frames", frames, "--digest", "4"});
  ASSERT_EQ(r.status, 0);
  std::vector<std::string> lines = Lines(r.out);
  ASSERT_EQ(lines.size(), 2u);
  EXPECT_EQ(lines[0].rfind("digest 4 ", 0), 0u);
  EXPECT_EQ(lines[1].rfind("digest 8 ", 0), 0u);
  // The digest is 16 hex digits, 64 bits with the leading zeros kept, so its width does not depend
  // on its value.
  EXPECT_EQ(lines[1].size(), std::string("digest 8 ").size() + 16);
  // With the dump, each digest line follows its step's lines; the dump itself is unchanged.
  Result both = Replay({"--level", level, "--room", kRoom1, "--frames", frames, "--dump", "--digest", "4"});
  Result dump = Replay({"--level", level, "--room", kRoom1, "--frames", frames, "--dump"});
  std::string without;
  for (const std::string& l : Lines(both.out))
    if (l.rfind("digest ", 0) != 0) without += l + "\n";
  EXPECT_EQ(without, dump.out);
  // An interval has to be a positive whole number: zero, a negative number and text are all
  // refused as bad input.
  for (const char* bad : {"0", "-1", "x"}) {
    Result r2 = Replay({"--level", level, "--room", kRoom1, "--frames", frames, "--digest", bad});
    EXPECT_EQ(r2.status, 2) << bad;
  }
}

}  // namespace
