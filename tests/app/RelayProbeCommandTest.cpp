// `relay-probe` end to end against the in-test relay: what it sends, what it prints.
#include <algorithm>
#include <sstream>
#include <thread>

#include <gtest/gtest.h>

#include "app/RelayProbeCommand.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "tests/relay/TestRelayServer.h"

namespace {

using Bytes = std::vector<uint8_t>;

// An output that ends in a newline gives no extra empty entry, so the entries are the printed
// lines and their number can be checked.
std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::istringstream in(text);
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

// The test body plays the relay while the command runs on its own thread, so the reads and writes
// below must follow the order of the protocol. The server, the streams and status are declared
// before the thread: locals are destroyed in reverse, so the thread is joined while everything it
// refers to still exists.
TEST(RelayProbeCommand, JoinsLikeAMatchAndPrintsWhatTheMatchWouldSee) {
  TestRelayServer server;
  std::ostringstream out, err;
  int status = -1;
  std::jthread probe([&] {  // joined even when an assertion ends the test early
    status = RelayProbeCommand::Run(
        {"--host", "127.0.0.1", "--port", std::to_string(server.Port()), "--token", "-42", "--room-uid", "4000000000",
         "--players", "2", "--send", "0a@0", "--send", "Ff@100", "--seconds", "2.5"},
        out, err);
  });

  ASSERT_TRUE(server.Accept());
  // The join block: four little-endian length bytes, then a RelayJoinAuth.
  Bytes head = server.ReadExactly(4);
  ASSERT_EQ(head.size(), 4u);
  // For example, the bytes 2c 01 00 00 give 44 + 256 = 300. The top byte is widened before its
  // shift because a value of 0x80 or more moved up by 24 would not fit an int.
  const size_t n = head[0] | head[1] << 8 | head[2] << 16 | static_cast<size_t>(head[3]) << 24;
  Bytes body = server.ReadExactly(n);
  jproto::RelayJoinAuth auth;
  ASSERT_TRUE(auth.ParseFromArray(body.data(), static_cast<int>(body.size())));
  // A negative token and a room uid above the signed 32-bit maximum show that both survive the
  // command line and the message with their sign and range.
  EXPECT_EQ(auth.token(), -42);
  EXPECT_EQ(auth.roomuid(), 4000000000u);
  // Both --send bytes arrive raw and in order after the join block; "Ff" shows that hex digits may
  // be of either case.
  EXPECT_EQ(server.ReadExactly(2), (Bytes{0x0a, 0xff}));

  // The slot, two frames, then a backlog of 45 frames that only a catch-up run clears.
  server.Write({1, 0x01, 0x02, 0x03, 0x04});
  // The pause keeps the first two frames apart from the backlog, so they can be printed before the
  // catch-up run begins.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  Bytes backlog;
  // A frame is one byte per player, so with two players the backlog is 90 bytes. The first byte of
  // each pair is its index, which makes a lost or swapped frame visible.
  for (int i = 0; i < 45; ++i) backlog.insert(backlog.end(), {static_cast<uint8_t>(i), 0x00});
  server.Write(backlog);
  // Time for the backlog to be worked through before the connection goes away.
  std::this_thread::sleep_for(std::chrono::milliseconds(400));
  server.CloseClient();
  // The probe's thread writes status, out and err without a lock, so they may be read only after
  // the join.
  probe.join();

  // The relay closing the connection still ends in status 0 with nothing on err; the loss is told
  // on out, as the "relay error" line counted below.
  EXPECT_EQ(status, 0);
  EXPECT_EQ(err.str(), "");
  const auto lines = Lines(out.str());
  ASSERT_GE(lines.size(), 3u) << out.str();
  EXPECT_EQ(lines[0], "slot 1");
  EXPECT_EQ(lines[1], "frame 0 0102");
  EXPECT_EQ(lines[2], "frame 1 0304");

  std::vector<std::string> frames;
  // The sync and error lines stand among the frame lines, so the frames are picked out before they
  // are counted and indexed.
  std::copy_if(lines.begin(), lines.end(), std::back_inserter(frames),
               [](const std::string& l) { return l.rfind("frame ", 0) == 0; });
  // 2 + 45 frames. This must be an ASSERT, since the loop below indexes up to 46.
  ASSERT_EQ(frames.size(), 47u) << out.str();
  for (int i = 0; i < 45; ++i) {
    char expected[32];
    // Numbering goes on from the first two frames: i = 10 expects "frame 12 0a00".
    std::snprintf(expected, sizeof expected, "frame %d %02x00", i + 2, i);
    EXPECT_EQ(frames[static_cast<size_t>(i) + 2], expected);
  }
  auto at = [&](const std::string& l) { return std::find(lines.begin(), lines.end(), l) - lines.begin(); };
  EXPECT_EQ(std::count(lines.begin(), lines.end(), "relay error"), 1) << out.str();
  ASSERT_EQ(std::count(lines.begin(), lines.end(), "sync begin"), 1) << out.str();
  EXPECT_LT(at("frame 1 0304"), at("sync begin"));
  EXPECT_LT(at("sync begin"), at("sync end"));
}

// Each row changes a set of arguments that is otherwise valid, so the message can only come from
// the one thing changed.
TEST(RelayProbeCommand, BadArgumentsExitWithStatus2AndSayWhatIsWrong) {
  const std::vector<std::string> base = {"--host", "h",          "--port", "1",         "--token",
                                         "1",      "--room-uid", "1",      "--players", "2"};
  struct Row {
    std::vector<std::string> replace;  // name, value pairs overriding or extending base
    std::string says;
  };
  // The numeric rows sit just past a limit or are no number at all: 2147483648 is one above the
  // largest 32-bit int.
  const Row rows[] = {
      {{"--port", "abc"}, "--port"},          {{"--port", "70000"}, "--port"},
      {{"--token", "2147483648"}, "--token"}, {{"--room-uid", "-1"}, "--room-uid"},
      {{"--players", "0"}, "--players"},      {{"--send", "zz@5"}, "--send"},
      {{"--send", "0a"}, "--send"},           {{"--send", "0a@-3"}, "--send"},
      {{"--seconds", "0"}, "--seconds"},      {{"--bogus", "1"}, "unknown argument '--bogus'"},
      {{"--host"}, "--host needs a value"},   {{"--help"}, "unknown argument '--help'"},
  };
  for (const Row& row : rows) {
    std::vector<std::string> args = base;
    for (size_t i = 0; i < row.replace.size(); i += 2) {
      auto it = std::find(args.begin(), args.end(), row.replace[i]);
      // A name already in base gets its value replaced. A new name, or one without a value, goes
      // to the end: the lone "--host" must be the last word to have nothing after it.
      if (it != args.end() && i + 1 < row.replace.size()) {
        *(it + 1) = row.replace[i + 1];
      } else {
        args.insert(args.end(), row.replace.begin() + static_cast<long>(i),
                    row.replace.begin() + static_cast<long>(std::min(i + 2, row.replace.size())));
      }
    }
    std::ostringstream out, err;
    SCOPED_TRACE(row.says);
    EXPECT_EQ(RelayProbeCommand::Run(args, out, err), 2);
    EXPECT_NE(err.str().find(row.says), std::string::npos) << err.str();
    EXPECT_EQ(out.str(), "");
  }
  std::ostringstream out, err;
  // The rows can override or add but not remove, so a missing argument needs its own short list.
  EXPECT_EQ(RelayProbeCommand::Run({"--host", "h", "--port", "1"}, out, err), 2);
  EXPECT_NE(err.str().find("--token is missing"), std::string::npos) << err.str();
}

}  // namespace
