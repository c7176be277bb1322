/*
 * Joins a relay from the command line for a set time and prints what it reports. Parse checks all
 * the words before the relay is made. Run then ties the relay's hooks and frame callback to a
 * queue of its own; its loop drains that queue, sends the bytes that are due and steps the relay
 * every 20 ms. The bus listeners refer to locals of Run, so they are removed before it returns.
 */
#include "app/RelayProbeCommand.h"

#include <algorithm>
#include <charconv>
#include <chrono>
#include <cstdint>
#include <iterator>
#include <limits>
#include <optional>
#include <ostream>
#include <thread>

#include "base/MainThreadQueue.h"
#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "net/wire/JoinBlock.h"
#include "relay/Relay.h"

namespace {

constexpr const char* kUsage =
    "usage: boxparty relay-probe --host H --port P --token T --room-uid U --players N "
    "[--send HEX@MS]... [--seconds S]";

// atMs counts from the start of Run's loop, which comes after the relay's Init.
struct TimedSend {
  uint8_t byte;
  long long atMs;
};

struct Options {
  std::string host;
  int port = 0;
  int32_t token = 0;
  uint32_t roomUid = 0;
  int players = 0;
  std::vector<TimedSend> sends;
  double seconds = 5;
};

// Reads into a long long and compares there, so a value too big for T is refused instead of
// wrapping: 4294967296 as uint32_t gives nothing, not 0. T's limits must fit a long long.
template <class T>
std::optional<T> ParseInt(const std::string& text, T min, T max) {
  long long v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  if (ec != std::errc() || p != end || text.empty() || v < static_cast<long long>(min) ||
      v > static_cast<long long>(max)) {
    return std::nullopt;
  }
  return static_cast<T>(v);
}

std::optional<double> ParseSeconds(const std::string& text) {
  double v = 0;
  const char* end = text.data() + text.size();
  auto [p, ec] = std::from_chars(text.data(), end, v);
  // from_chars also reads "nan" and "inf": `!(v > 0)` catches the first, since every comparison
  // with NaN is false, and the one-day ceiling the second.
  if (ec != std::errc() || p != end || text.empty() || !(v > 0) || v > 24 * 3600) return std::nullopt;
  return v;
}

// "HEX@MS": two hex digits, then a time in milliseconds after the start.
std::optional<TimedSend> ParseSend(const std::string& text) {
  auto at = text.find('@');
  // Also covers a missing '@', as npos is not 2. "0a@1500" goes on to give byte 10 at 1500 ms.
  if (at != 2) return std::nullopt;
  unsigned v = 0;
  auto [p, ec] = std::from_chars(text.data(), text.data() + 2, v, 16);
  if (ec != std::errc() || p != text.data() + 2) return std::nullopt;
  auto ms = ParseInt<long long>(text.substr(3), 0, 24LL * 3600 * 1000);
  if (!ms) return std::nullopt;
  return TimedSend{static_cast<uint8_t>(v), *ms};
}

// Fills `o`, or returns what is wrong.
std::optional<std::string> Parse(const std::vector<std::string>& args, Options& o) {
  // A name added here needs a branch below too, or it would be accepted with its value and
  // ignored.
  static const std::string kNames[] = {"--host", "--port", "--token", "--room-uid", "--players", "--send", "--seconds"};
  // Flags, because 0 is a valid token and room uid and so cannot mean "not given".
  bool hasHost = false, hasPort = false, hasToken = false, hasRoom = false, hasPlayers = false;
  for (size_t i = 0; i < args.size(); ++i) {
    const std::string& name = args[i];
    // An unknown word (--help, a typo) is named as such, not as a flag short of its value.
    if (std::find(std::begin(kNames), std::end(kNames), name) == std::end(kNames)) {
      return "unknown argument '" + name + "'";
    }
    if (i + 1 >= args.size()) return name + " needs a value";
    // Taken as the value whatever it looks like, which lets "--token -5" work. A repeated option
    // overwrites the earlier one, except --send, which adds to the list.
    const std::string& value = args[++i];
    if (name == "--host") {
      if (value.empty()) return std::string("--host is empty");
      o.host = value;
      hasHost = true;
    } else if (name == "--port") {
      auto v = ParseInt<int>(value, 1, 65535);
      if (!v) return "--port must be a number from 1 to 65535, not '" + value + "'";
      o.port = *v;
      hasPort = true;
    } else if (name == "--token") {
      auto v = ParseInt<int32_t>(value, std::numeric_limits<int32_t>::min(), std::numeric_limits<int32_t>::max());
      if (!v) return "--token must be a 32-bit signed number, not '" + value + "'";
      o.token = *v;
      hasToken = true;
    } else if (name == "--room-uid") {
      auto v = ParseInt<uint32_t>(value, 0, std::numeric_limits<uint32_t>::max());
      if (!v) return "--room-uid must be a 32-bit unsigned number, not '" + value + "'";
      o.roomUid = *v;
      hasRoom = true;
    } else if (name == "--players") {
      auto v = ParseInt<int>(value, 1, 255);
      if (!v) return "--players must be a number from 1 to 255, not '" + value + "'";
      o.players = *v;
      hasPlayers = true;
    } else if (name == "--send") {
      auto v = ParseSend(value);
      if (!v) return "--send must be HEX@MS (two hex digits, then milliseconds), not '" + value + "'";
      o.sends.push_back(*v);
    } else if (name == "--seconds") {
      auto v = ParseSeconds(value);
      if (!v) return "--seconds must be a positive number of seconds, not '" + value + "'";
      o.seconds = *v;
    }
  }
  if (!hasHost) return std::string("--host is missing");
  if (!hasPort) return std::string("--port is missing");
  if (!hasToken) return std::string("--token is missing");
  if (!hasRoom) return std::string("--room-uid is missing");
  if (!hasPlayers) return std::string("--players is missing");
  return std::nullopt;
}

// High half of each byte first, so 10 becomes "0a" and a frame has two digits per byte.
std::string Hex(const std::vector<uint8_t>& bytes) {
  static constexpr char digits[] = "0123456789abcdef";
  std::string s;
  for (uint8_t b : bytes) {
    s += digits[b >> 4];
    s += digits[b & 15];
  }
  return s;
}

}  // namespace

int RelayProbeCommand::Run(const std::vector<std::string>& args, std::ostream& out, std::ostream& err) {
  Options o;
  if (auto problem = Parse(args, o)) {
    err << "relay-probe: " << *problem << "\n" << kUsage << "\n";
    return 2;
  }

  // Everything is printed on this thread, the probe's main thread; the frame callback, which
  // runs on a catch-up worker during a run, queues its line instead, so lines keep the order
  // of the events.
  // The probe's own main-thread queue, the class the game's root holds, without an engine.
  MainThreadQueue root;
  // Flushed line by line, so a reader on a pipe sees each event as it happens.
  auto print = [&out](std::string line) { out << line << '\n' << std::flush; };
  auto queue = [&root](std::function<void()> f) { root.Post(std::move(f)); };

  JMsg& bus = JMsg::instance();
  // The removals at the end must use this same token.
  const MsgToken token(&root);
  bus.ListenMsg(GameEvent::SYNC_BEGIN, token, [&] { print("sync begin"); });
  bus.ListenMsg(GameEvent::SYNC_END, token, [&] { print("sync end"); });
  bus.ListenMsg(SOCKET_EVENT::RELAY_SOCKET_ERR, token, [&] { print("relay error"); });

  RelayHooks hooks;
  hooks.pushMainThreadFunc = queue;
  hooks.addAction = queue;  // the probe is its own match host
  Relay relay(false, hooks);
  relay.SerIdChangeCallback([&](int id) { print("slot " + std::to_string(id)); });
  int frameIdx = 0;  // touched only by whichever thread steps, one at a time
  relay.Init(
      o.host, o.port, 1, o.players,
      [&](std::vector<uint8_t> frame) {
        // The number is taken and the bytes are turned to text here, at the callback; only the
        // printing waits for a Drain.
        std::string line = "frame " + std::to_string(frameIdx++) + " " + Hex(frame);
        queue([&print, line] { print(line); });
      },
      JoinBlock::Build(o.token, o.roomUid));

  using Clock = std::chrono::steady_clock;
  const auto start = Clock::now();
  const auto end = start + std::chrono::duration_cast<Clock::duration>(std::chrono::duration<double>(o.seconds));
  const auto step = std::chrono::milliseconds(20);  // 50 fixed steps per second
  // One flag per send, since the times may be given in any order. Sends due in the same step go
  // out in the order given.
  std::vector<bool> sent(o.sends.size(), false);
  // The targets are counted from `start`, not from the last wake-up, so delays do not add up.
  // After a first step of 50 ms the targets 20 and 40 have passed, so the second step runs without
  // sleeping and the third sleeps until 60.
  for (auto next = start; Clock::now() < end; next += step) {
    root.Drain();
    const auto elapsedMs = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    for (size_t i = 0; i < o.sends.size(); ++i) {
      // A byte leaves in the first step at or after its time: one for 30 ms goes with the step at
      // about 40. A time past --seconds is never reached.
      if (!sent[i] && o.sends[i].atMs <= elapsedMs) {
        relay.Send({o.sends[i].byte});
        sent[i] = true;
      }
    }
    // During a catch-up run the worker does the stepping; an Update here as well would put two
    // threads on frameIdx. Draining and sending go on meanwhile.
    if (!relay.IsSync()) relay.Update();
    std::this_thread::sleep_until(next + step);
  }

  // The order matters: the Drain after Destory prints the lines still queued, and the listeners
  // stay until then so that events raised by that work are printed too.
  relay.Destory();
  root.Drain();
  bus.RemoveMsg(GameEvent::SYNC_BEGIN, token);
  bus.RemoveMsg(GameEvent::SYNC_END, token);
  bus.RemoveMsg(SOCKET_EVENT::RELAY_SOCKET_ERR, token);
  // A relay error only prints its line; the loop still runs its full time and the status stays 0.
  return 0;
}
