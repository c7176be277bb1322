/*
 * Keeps one room's slots, builds its frames at a fixed rate and sends them to the connections. The
 * clock starts in Admit once each slot has been admitted at least once, or in Tick when the wait
 * after the first admission runs out. From then on Tick sends what is due and tells its caller
 * when the room is over. Times come from the caller in milliseconds, so calls on one room must
 * share one clock. `latest` is the next frame and `frames` the whole history, both in slot order.
 */
#include "server/relay/RelayRoom.h"

#include <algorithm>
#include <limits>

#include "base/Log.h"
#include "server/relay/RelayConnection.h"

namespace {
constexpr std::string_view kLog = "relay";

// A room the lobby never ends keeps its clock and its frame record this long past the
// battle's own limit (match time and the lobby's grace), then ends as if the lobby had.
constexpr int64_t kSpareFrameSeconds = 120;
}  // namespace

RelayRoom::RelayRoom(uint32_t uid, jproto::RoomInfoNotify info, std::vector<SlotInfo> slotInfos,
                     const RelaySettings& settings, int64_t openedMs, std::function<void(int32_t)> framesSent)
    : uid(uid), info(std::move(info)), settings(settings), openedMs(openedMs), framesSent(std::move(framesSent)) {
  for (auto& s : slotInfos) slots.push_back(Slot{std::move(s), nullptr, false});
  latest.assign(slots.size(), kOutOfPlay);
  const int64_t fps = std::max(1, settings.framesPerSecond);
  const int64_t matchSeconds = std::clamp<int64_t>(this->info.matchtimemax(), 0, 24 * 3600);
  // A match time of 300 s at 10 frames per second gives (300 + 5 + 120) * 10 = 4250 frames. The
  // clamp above keeps a negative or huge match time from making the cap useless.
  frameCap = (matchSeconds + 5 + kSpareFrameSeconds) * fps;
}

// A frame is one byte per slot, so 12 bytes in a room of 4 slots are 3 frames. A room without
// slots answers 0 instead of dividing by zero.
int32_t RelayRoom::FramesSent() const { return slots.empty() ? 0 : static_cast<int32_t>(frames.size() / slots.size()); }

int RelayRoom::SlotForToken(int32_t token) const {
  // No early exit and no data-dependent branch: every slot costs the same.
  int found = -1;
  const auto want = static_cast<uint32_t>(token);
  for (size_t i = 0; i < slots.size(); ++i) {
    // Zero only for equal tokens. For a non-zero diff, it or its negation has the top bit set, so
    // `same` becomes 0.
    const uint32_t diff = want ^ static_cast<uint32_t>(slots[i].info.token);
    // 1 when diff == 0, else 0, without a comparison the compiler could turn into a branch.
    const uint32_t same = ((diff | (0u - diff)) >> 31) ^ 1u;
    // All ones on a match, which takes i; zero otherwise, which keeps the earlier result.
    const uint32_t mask = 0u - same;
    found = static_cast<int>((static_cast<uint32_t>(i) & mask) | (static_cast<uint32_t>(found) & ~mask));
  }
  return found;
}

bool RelayRoom::SlotLive(int slot) const { return slots[static_cast<size_t>(slot)].conn != nullptr; }

int RelayRoom::LiveCount() const {
  int n = 0;
  for (const auto& s : slots) n += s.conn ? 1 : 0;
  return n;
}

void RelayRoom::Admit(int slot, const std::shared_ptr<RelayConnection>& c, int64_t nowMs) {
  auto& s = slots[static_cast<size_t>(slot)];
  s.conn = c;
  s.everAdmitted = true;
  latest[static_cast<size_t>(slot)] = 0;
  noLiveSinceMs = -1;
  c->AttachRoom(this, slot);
  if (firstAdmissionMs < 0) firstAdmissionMs = nowMs;

  // The slot byte, then everything a late joiner missed, in one write, so that it steps the
  // very frames the others stepped.
  std::vector<uint8_t> hello;
  hello.reserve(1 + frames.size());
  hello.push_back(static_cast<uint8_t>(slot));
  hello.insert(hello.end(), frames.begin(), frames.end());
  Log::InfoAt(kLog, c->Id(), "admitted to room {} slot {} ({} earlier frames)", uid, slot, FramesSent());
  c->Send(hello.data(), hello.size());

  // Counts slots ever admitted, so a player who came and left does not hold up the start. The
  // history went out above, before the first frame is made, so no frame reaches this connection
  // twice.
  if (!started && std::all_of(slots.begin(), slots.end(), [](const Slot& x) { return x.everAdmitted; })) {
    StartClock(nowMs);
    SendDue(nowMs);
  }
}

void RelayRoom::Release(int slot, int64_t nowMs) {
  slots[static_cast<size_t>(slot)].conn.reset();
  latest[static_cast<size_t>(slot)] = kOutOfPlay;
  // Before the start this is not timed here; StartClock notes an empty room itself.
  if (started && LiveCount() == 0 && noLiveSinceMs < 0) noLiveSinceMs = nowMs;
}

void RelayRoom::StartClock(int64_t at) {
  started = true;
  startMs = at;
  const int live = LiveCount();
  if (live == 0) noLiveSinceMs = at;
  Log::InfoAt(kLog, 0, "room {} clock started, {} of {} slots live", uid, live, PlayerCount());
}

int64_t RelayRoom::FrameDeadline(int64_t k) const {
  const int64_t fps = std::max(1, settings.framesPerSecond);
  // Rounded up to match the rounding down in SendDue: at 30 frames per second frame 1 is due at 34
  // ms, and SendDue still counts one frame at 33 ms.
  return startMs + (k * 1000 + fps - 1) / fps;
}

void RelayRoom::SendDue(int64_t nowMs) {
  if (!started || slots.empty() || nowMs < startMs) return;
  const int64_t fps = std::max(1, settings.framesPerSecond);
  // The + 1 is frame 0, due at the start itself: at 30 per second, 100 ms in, 4 frames are due.
  const int64_t due = std::min<int64_t>((nowMs - startMs) * fps / 1000 + 1, frameCap);
  const int64_t sent = FramesSent();
  if (due <= sent) return;
  const auto count = static_cast<size_t>(due - sent);
  const int64_t period = 1000 / fps;
  for (int64_t k = sent; k < due; ++k) lateFrames += nowMs - FrameDeadline(k) > period ? 1 : 0;
  const size_t before = frames.size();
  // Frames caught up together all carry the same bytes, the latest actions as they are now.
  for (size_t k = 0; k < count; ++k) frames.insert(frames.end(), latest.begin(), latest.end());
  // Taken after the inserts, which may move the storage.
  const uint8_t* batch = frames.data() + before;
  const size_t size = frames.size() - before;
  // Sending may close a connection (too much unsent), which releases its slot: index loop,
  // each connection held while it is used.
  for (size_t i = 0; i < slots.size(); ++i) {
    std::shared_ptr<RelayConnection> c = slots[i].conn;
    if (c) c->Send(batch, size);
  }
  if (framesSent) framesSent(static_cast<int32_t>(due));
}

RelayRoom::Outcome RelayRoom::Tick(int64_t nowMs) {
  if (!started) {
    if (firstAdmissionMs < 0) {
      return nowMs - openedMs >= settings.noAdmissionEndMs ? Outcome::NoAdmission : Outcome::Running;
    }
    if (nowMs - firstAdmissionMs < settings.startAfterFirstAdmissionMs) return Outcome::Running;
    // Dated when the wait ran out, not now, so a late call catches up on the frames in between.
    StartClock(firstAdmissionMs + settings.startAfterFirstAdmissionMs);
  }
  SendDue(nowMs);
  // Tested before the no-connection limit, so an ended room gets its full linger even when it is
  // empty.
  if (Ended()) {
    return nowMs - endedMs >= int64_t{settings.lingerSeconds} * 1000 ? Outcome::Finished : Outcome::Running;
  }
  if (noLiveSinceMs >= 0 && nowMs - noLiveSinceMs >= settings.noLiveConnectionEndMs) {
    return Outcome::NoLiveConnection;
  }
  if (FramesSent() >= frameCap) {
    Log::WarnAt(kLog, 0, "room {} reached {} frames without an end from the lobby; ending it", uid, FramesSent());
    End(nowMs);
  }
  return Outcome::Running;
}

void RelayRoom::End(int64_t nowMs) {
  // A second end keeps the first time and so cannot lengthen the linger.
  if (Ended()) return;
  endedMs = nowMs;
}

int64_t RelayRoom::NextDeadline() const {
  if (!started) {
    return firstAdmissionMs < 0 ? openedMs + settings.noAdmissionEndMs
                                : firstAdmissionMs + settings.startAfterFirstAdmissionMs;
  }
  int64_t next = std::numeric_limits<int64_t>::max();
  if (FramesSent() < frameCap) next = FrameDeadline(FramesSent());
  if (Ended()) {
    next = std::min(next, endedMs + int64_t{settings.lingerSeconds} * 1000);
  } else if (noLiveSinceMs >= 0) {
    next = std::min(next, noLiveSinceMs + settings.noLiveConnectionEndMs);
  }
  return next;
}

void RelayRoom::CloseAll(std::string_view reason) {
  for (size_t i = 0; i < slots.size(); ++i) {
    // The local pointer keeps the connection alive through the calls below, while the slot already
    // reads as empty.
    std::shared_ptr<RelayConnection> c = std::move(slots[i].conn);
    latest[i] = kOutOfPlay;
    if (!c) continue;
    c->DetachRoom();
    c->Close(reason);
  }
}
