#pragma once
// One event loop of the relay: a share of its rooms, their frame clocks and their connections,
// all on this loop's context. Loop 0 runs on the relay's own context (where connections are
// accepted and join blocks read, and where the lobby or the control link drives the relay); every
// other loop has an io_context and a thread of its own. A room lives on one loop for its whole
// life; what it reports (admissions, lost slots, frame totals, its end) reaches the relay's
// context through RelayServer, posted unless this is loop 0. The counters below are readable
// from any thread.
#include <atomic>
#include <chrono>
#include <cstdint>
#include <map>
#include <memory>
#include <string_view>
#include <thread>
#include <vector>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/steady_timer.hpp>
#include <time.h>

class RelayConnection;
class RelayRoom;
class RelayServer;

class RelayLoop {
 public:
  // `shared`: the relay's own context (loop 0); null: a context and a thread of its own.
  RelayLoop(RelayServer& server, int index, asio::io_context* shared);
  ~RelayLoop();
  RelayLoop(const RelayLoop&) = delete;
  RelayLoop& operator=(const RelayLoop&) = delete;

  int Index() const { return index; }
  asio::io_context& Context() { return ctx; }
  bool OwnThread() const { return own != nullptr; }

  // Starts the loop's thread (when it has one) and its clock.
  void Start();
  // Own thread only: lets the work posted so far run, then the loop end (AskStop), and waits
  // for that until `deadline` at most before stopping the context where it stands and joining
  // the thread. Nothing runs on the loop afterwards.
  void AskStop();
  void StopThread(std::chrono::steady_clock::time_point deadline);

  // Any thread.
  int Rooms() const { return roomCount.load(); }
  // Frames sent late by this loop's rooms since the start, closed ones included.
  int64_t LateFrames() const { return late.load(); }
  // CPU time of the loop's thread so far (0 until the loop has run once).
  int64_t CpuNs() const;

  // The loop's context only from here on.
  void AddRoom(std::unique_ptr<RelayRoom> room, uint64_t serial);
  // Admits `c` (handed over from the relay's context) to the room whose token it holds, or
  // refuses it; then the bytes that came with its join block, and reading goes on here.
  void Admit(const std::shared_ptr<RelayConnection>& c, uint32_t roomUid, int32_t token,
             const std::vector<uint8_t>& early);
  void EndRoom(uint32_t uid);
  // Ends every room of the loop now, each told to its players by its connection closing.
  void CloseAll(std::string_view why);
  // Closes every room and stops the clock (the relay is stopping).
  void Stop();
  // Sends the frames due by now and ends the rooms that are over.
  void Tick();
  RelayRoom* FindRoom(uint32_t uid);
  // `c` (admitted here) closed.
  void OnClosed(RelayConnection& c);
  // Closes `c` with one line and counts the refusal against its player's address.
  void Refuse(RelayConnection& c, std::string_view reason);

 private:
  struct Placed {
    std::unique_ptr<RelayRoom> room;
    uint64_t serial = 0;
  };

  void ScheduleTick();
  void FinishRoom(uint32_t uid, std::string_view why, bool timedOut);
  void Publish();
  void NoteThread();

  RelayServer& server;
  const int index;
  // Declared first: the rooms, their connections and the timer go before the context.
  std::unique_ptr<asio::io_context> own;
  asio::io_context& ctx;
  std::unique_ptr<asio::executor_work_guard<asio::io_context::executor_type>> work;
  std::thread thread;
  std::atomic<bool> threadDone{false};

  asio::steady_timer tickTimer;
  bool stopped = false;
  std::map<uint32_t, Placed> rooms;
  int64_t lateClosed = 0;

  std::atomic<int> roomCount{0};
  std::atomic<int64_t> late{0};
  std::atomic<bool> haveClock{false};
  clockid_t cpuClock{};
};
