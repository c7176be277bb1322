// The relay counts frames it sent more than one frame period after their time: a shard
// reports the total in its load, where a wedged or overloaded relay thread shows.
#include "tests/server/RelayFixture.h"

namespace {

TEST_F(RelayFixture, FramesSentAPeriodLateAreCountedAndKeptAfterTheRoomCloses) {
  Room room = Open(2);
  auto a = Join(room, 0);
  auto b = Join(room, 1);
  auto late = [this] {
    int64_t n = -1;
    OnRelay([&] { n = server->LateFrames(); });
    return n;
  };
  struct Step {
    int64_t advanceMs;
    int64_t lateAfter;
  } steps[] = {
      {34, 0},    // frame 1 (due at 33.3 ms) just after its time
      {966, 27},  // a wake-up at 1000 ms: frames 2..28 are over 33 ms late, 29 and 30 are not
      {33, 27},   // frame 31 on time
  };
  for (const auto& s : steps) {
    Advance(s.advanceMs);
    EXPECT_EQ(late(), s.lateAfter) << "after +" << s.advanceMs << " ms";
  }
  OnRelay([&] { server->CloseAllRooms("test over"); });
  EXPECT_EQ(late(), 27);
}

}  // namespace
