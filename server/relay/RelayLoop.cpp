/*
 * Runs a set of relay rooms on one event loop, either on a thread of its own or on a context
 * shared with the relay. A timer ticks the rooms and closes those that are over; connections enter
 * through Admit and report back through OnClosed. Everything the server or its event listener must
 * learn goes through server.AtHome rather than a direct call. FinishRoom is the single way a room
 * leaves the map, whether by time-out, normal end or shutdown.
 */
#include "server/relay/RelayLoop.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <limits>
#include <string>
#include <utility>

#include <asio/post.hpp>
#include <pthread.h>

#include "base/Log.h"
#include "server/relay/MatchRecorder.h"
#include "server/relay/RelayConnection.h"
#include "server/relay/RelayRoom.h"
#include "server/relay/RelayServer.h"

namespace {
constexpr std::string_view kLog = "relay";
// Rooms' time-outs are looked at at least this often; frame deadlines exactly.
constexpr int64_t kHousekeepingMs = 50;
}  // namespace

RelayLoop::RelayLoop(RelayServer& server, int index, asio::io_context* shared)
    : server(server),
      index(index),
      own(shared == nullptr ? std::make_unique<asio::io_context>() : nullptr),
      ctx(shared == nullptr ? *own : *shared),
      tickTimer(ctx) {
  // Keeps run() from returning while the loop has nothing to do. A shared context is kept running
  // by its owner.
  if (own) work = std::make_unique<asio::executor_work_guard<asio::io_context::executor_type>>(ctx.get_executor());
}

RelayLoop::~RelayLoop() { StopThread(std::chrono::steady_clock::now()); }

void RelayLoop::Start() {
  if (own && !thread.joinable()) {
    thread = std::thread([this] {
      const std::string name = "relay loop " + std::to_string(index);
      pthread_setname_np(pthread_self(), ("relay" + std::to_string(index)).c_str());
      // An exception from a handler leaves run(), which may simply be called again. It returns
      // normally once the context is stopped, and that ends the thread.
      for (;;) {
        try {
          ctx.run();
          break;
        } catch (const std::exception& e) {
          // One room's fault must not stop the others' games.
          Log::ErrorAt(kLog, 0, "{}: a handler failed: {}", name, e.what());
        }
      }
      threadDone = true;
    });
  }
  // Posted because NoteThread must run on the loop's own thread: it asks for the clock of the
  // calling thread.
  asio::post(ctx, [this] {
    NoteThread();
    ScheduleTick();
  });
}

void RelayLoop::AskStop() {
  if (!thread.joinable() || !work) return;
  work.reset();
  // Posted rather than called directly, so that handlers already queued get their turn first. A
  // second call returns early because `work` is gone.
  asio::post(ctx, [this] { ctx.stop(); });
}

void RelayLoop::StopThread(std::chrono::steady_clock::time_point deadline) {
  if (!thread.joinable()) return;
  AskStop();
  // The deadline limits only the wait for queued handlers. After it stop() abandons the rest, but
  // join() still waits for a handler that is running. The destructor passes the current time and
  // so skips the wait.
  while (!threadDone && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  ctx.stop();
  thread.join();
}

void RelayLoop::NoteThread() {
  if (haveClock) return;
  if (pthread_getcpuclockid(pthread_self(), &cpuClock) == 0) haveClock = true;
}

int64_t RelayLoop::CpuNs() const {
  // Zero means that the clock is not known yet or cannot be read.
  if (!haveClock) return 0;
  timespec ts{};
  if (clock_gettime(cpuClock, &ts) != 0) return 0;
  return int64_t{ts.tv_sec} * 1'000'000'000 + ts.tv_nsec;
}

void RelayLoop::ScheduleTick() {
  if (stopped) return;
  const int64_t now = server.Now();
  int64_t next = now + kHousekeepingMs;
  // At 1000 with room deadlines 1016 and 1200, the timer is set to 16 ms; with no deadline before
  // 1050 it is 50 ms. A deadline already past gives a wait of 0.
  for (const auto& [uid, p] : rooms) next = std::min(next, p.room->NextDeadline());
  tickTimer.expires_after(std::chrono::milliseconds(std::max<int64_t>(0, next - now)));
  tickTimer.async_wait([this](const asio::error_code& ec) {
    if (ec || stopped) return;
    Tick();
    ScheduleTick();
  });
}

void RelayLoop::Tick() {
  if (stopped) return;
  const int64_t now = server.Now();
  const RelaySettings& settings = server.Settings();
  // Collected first and closed afterwards, because FinishRoom erases from `rooms` and would break
  // the loop over it.
  std::vector<std::pair<uint32_t, RelayRoom::Outcome>> over;
  for (auto& [uid, p] : rooms) {
    RelayRoom::Outcome o;
    try {
      o = p.room->Tick(now);
    } catch (const std::exception& e) {
      Log::ErrorAt(kLog, 0, "room {} failed: {}", uid, e.what());
      // A room that throws is closed, and the remaining rooms still get their tick.
      o = RelayRoom::Outcome::Finished;
    }
    if (o != RelayRoom::Outcome::Running) over.emplace_back(uid, o);
  }
  for (const auto& [uid, o] : over) {
    switch (o) {
      case RelayRoom::Outcome::NoAdmission:
        FinishRoom(uid, fmt::format("nobody joined within {} ms", settings.noAdmissionEndMs), true);
        break;
      case RelayRoom::Outcome::NoLiveConnection:
        FinishRoom(uid, fmt::format("no live connection for {} ms", settings.noLiveConnectionEndMs), true);
        break;
      default: FinishRoom(uid, "battle over and linger done", false); break;
    }
  }
  Publish();
}

void RelayLoop::Publish() {
  // Closed rooms are counted through lateClosed, so the total does not fall when a room goes: 3
  // from closed rooms plus 1 and 2 from open ones give 6.
  int64_t n = lateClosed;
  for (const auto& [uid, p] : rooms) n += p.room->LateFrames();
  late = n;
  roomCount = static_cast<int>(rooms.size());
}

void RelayLoop::AddRoom(std::unique_ptr<RelayRoom> room, uint64_t serial) {
  const uint32_t uid = room->Uid();
  // Starts the record before the room can produce frames, which also clears files left under the
  // same uid.
  if (MatchRecorder* recorder = server.Recorder()) recorder->WriteRoom(uid, room->Info());
  rooms[uid] = Placed{std::move(room), serial};
  Publish();
}

RelayRoom* RelayLoop::FindRoom(uint32_t uid) {
  auto it = rooms.find(uid);
  return it == rooms.end() ? nullptr : it->second.room.get();
}

void RelayLoop::Admit(const std::shared_ptr<RelayConnection>& c, uint32_t roomUid, int32_t token,
                      const std::vector<uint8_t>& early) {
  if (c->Closed()) return;
  RelayRoom* room = FindRoom(roomUid);
  if (room == nullptr) {
    // Closed between the directory's answer and now.
    Refuse(*c, fmt::format("unknown room {}", roomUid));
    return;
  }
  const int slot = room->SlotForToken(token);
  if (slot < 0) {
    Refuse(*c, fmt::format("wrong token for room {}", roomUid));
    return;
  }
  if (room->SlotLive(slot)) {
    Refuse(*c, fmt::format("room {} slot {} already has a live connection", roomUid, slot));
    return;
  }
  room->Admit(slot, c, server.Now());
  if (IRelayEvents* events = server.Events()) {
    server.AtHome(*this, [events, roomUid, slot] { events->OnSlotAdmitted(roomUid, slot); });
  }
  // Comes after the room's Admit, since action bytes that arrive while no room is attached are
  // dropped.
  c->Resume(early);
}

void RelayLoop::Refuse(RelayConnection& c, std::string_view reason) {
  // Copied because the posted function may run after the connection is gone.
  const asio::ip::address player = c.Player();
  c.Close(fmt::format("refused: {}", reason), Log::Level::Warning);
  server.AtHome(*this, [s = &server, player] { s->CountRefusal(player); });
}

void RelayLoop::OnClosed(RelayConnection& c) {
  RelayRoom* room = c.Room();
  if (room != nullptr) {
    const int slot = c.Slot();
    // Detached before the release, so the connection no longer points at a room that may soon be
    // destroyed.
    c.DetachRoom();
    room->Release(slot, server.Now());
    IRelayEvents* events = server.Events();
    // Once the battle has ended, closing connections are expected and no loss is reported.
    if (!room->Ended() && events != nullptr) {
      jproto::BattleLostConnOperate op;
      op.set_lostplayeridx(slot);
      op.set_lostplayerroomid(room->Uid());
      server.AtHome(*this, [events, op] { events->OnSlotLost(op); });
    }
  }
  server.AtHome(*this, [s = &server, remote = c.Remote()] { s->ConnectionGone(remote); });
}

void RelayLoop::EndRoom(uint32_t uid) {
  RelayRoom* room = FindRoom(uid);
  if (room == nullptr) {
    Log::DebugAt(kLog, 0, "end of room {} asked, but it is closed already", uid);
    return;
  }
  // A repeated request must not restart the linger time.
  if (room->Ended()) return;
  room->End(server.Now());
  Log::InfoAt(kLog, 0, "room {} battle over after {} frames; connections close in {} s", uid, room->FramesSent(),
              server.Settings().lingerSeconds);
  if (MatchRecorder* recorder = server.Recorder()) recorder->WriteFrames(uid, room->Frames());
}

void RelayLoop::FinishRoom(uint32_t uid, std::string_view why, bool timedOut) {
  auto it = rooms.find(uid);
  if (it == rooms.end()) return;
  // Takes the room out of the map before its connections close, so nothing can find it any more,
  // while this pointer keeps it alive to the end of the function.
  std::unique_ptr<RelayRoom> room = std::move(it->second.room);
  const uint64_t serial = it->second.serial;
  rooms.erase(it);
  Log::InfoAt(kLog, 0, "room {} closed after {} frames: {}", uid, room->FramesSent(), why);
  lateClosed += room->LateFrames();
  room->CloseAll(fmt::format("room {} closed", uid));
  // Needed for rooms that close without EndRoom, such as on a time-out. After a normal end it
  // replaces the file written then.
  if (MatchRecorder* recorder = server.Recorder()) recorder->WriteFrames(uid, room->Frames());
  Publish();
  server.AtHome(*this, [s = &server, uid, serial, timedOut] { s->RoomFinished(uid, serial, timedOut); });
}

void RelayLoop::CloseAll(std::string_view why) {
  // FinishRoom erases from the map, so the loop runs over a copy of the uids.
  std::vector<uint32_t> uids;
  for (const auto& [uid, p] : rooms) uids.push_back(uid);
  for (uint32_t uid : uids) FinishRoom(uid, why, false);
}

void RelayLoop::Stop() {
  if (stopped) return;
  CloseAll("server stopping");
  // A timer handler that was already queued when cancel() came sees this flag and does not set the
  // timer again.
  stopped = true;
  tickTimer.cancel();
}
