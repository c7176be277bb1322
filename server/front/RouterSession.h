#pragma once
// One player's connection through the router: first its join block, then a connection to the
// room's shard (within 2 s), then two pipes that copy bytes as they come, each holding at most
// RelayRouter::kMaxUnsent unwritten. A side that ends its sending is passed on as a half-close
// once its bytes are written, and the other then has RelayRouter::kAfterEndMs to end as well;
// a side that fails resets the other. Lives on one of the router's event loops, and is used on
// that loop's context only.
#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>
#include <vector>

#include <asio/ip/tcp.hpp>

#include "base/Log.h"
#include "server/front/RoomDirectory.h"

class RelayRouter;

class RouterSession : public std::enable_shared_from_this<RouterSession> {
 public:
  // `client` belongs to the context of the router's loop `loop`.
  RouterSession(RelayRouter& router, asio::ip::tcp::socket client, uint64_t id, int loop,
                asio::ip::tcp::endpoint remote, int64_t acceptedMs);

  void Start();
  // Closes at a passed deadline (the join block, the connect, the other side's end).
  void Tick(int64_t nowMs);
  void Close(std::string_view reason, Log::Level level = Log::Level::Log);

  uint64_t Id() const { return id_; }
  int Loop() const { return loop_; }
  const asio::ip::tcp::endpoint& Remote() const { return remote_; }

 private:
  enum class State { Join, Connecting, Splicing, Closed };
  struct Pipe {
    asio::ip::tcp::socket* from;
    asio::ip::tcp::socket* to;
    const char* name;  // where the bytes go, for the log
    std::array<uint8_t, 16 * 1024> buf{};
    std::vector<uint8_t> pending{}, inFlight{};
    bool writing = false;
    bool ended = false;  // the source sent its last byte
    bool shut = false;   // and that end was passed on
  };

  void ReadJoin();
  void OnJoinBytes(size_t n);
  void Connect(const RoomDirectory::Route& route, uint32_t roomUid);
  void OnConnected(uint32_t roomUid);
  void Read(Pipe& p);
  void Write(Pipe& p);
  void PassEnd(Pipe& p);
  // Closes both with a reset toward `to`, so a failure reaches the other side as one.
  void Fail(Pipe& p, std::string_view reason);

  RelayRouter& router_;
  asio::ip::tcp::socket client_;
  asio::ip::tcp::socket shard_;
  asio::ip::tcp::resolver resolver_;
  const uint64_t id_;
  const int loop_;
  const asio::ip::tcp::endpoint remote_;
  const int64_t acceptedMs_;
  int64_t connectDeadlineMs_ = 0;
  int64_t firstEndMs_ = -1;  // when the first side's end was passed on
  State state_ = State::Join;
  std::array<uint8_t, 512> joinRead_{};
  std::vector<uint8_t> joinBuf_;
  Pipe up_{&client_, &shard_, "shard"};
  Pipe down_{&shard_, &client_, "player"};
};
