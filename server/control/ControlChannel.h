#pragma once
// One end of the control link between a front and a shard, on its owner's context: frames of
// the lobby's codec (LE32 length + PktData) both ways. Reads stop at the first frame that
// breaks the framing; what waits to be written is bounded (a peer that stopped reading is
// closed, never buffered for ever). The owner hears every frame and the one close.
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include <asio/ip/tcp.hpp>
#include <google/protobuf/message_lite.h>

#include "net/wire/FrameCodec.h"
#include "server/common/ServerConnection.h"

class ControlChannel : public ServerConnection, public std::enable_shared_from_this<ControlChannel> {
 public:
  static constexpr int32_t kMaxFrame = 1 << 20;
  static constexpr size_t kMaxUnsent = 8u << 20;

  struct Handlers {
    std::function<void(int32_t type, const std::string& body)> onFrame;
    std::function<void(std::string_view why)> onClosed;  // once, after the socket is closed
  };

  ControlChannel(asio::ip::tcp::socket socket, uint64_t id, asio::ip::address remote, std::string component);

  void Start(Handlers handlers);
  void Send(int32_t type, const google::protobuf::MessageLite& message);
  // Closes once with one log line, then tells the owner.
  void Close(std::string_view reason, Log::Level level = Log::Level::Log);
  bool IsOpen() const { return !closed_; }

 private:
  void ReadMore();
  void WriteMore();

  std::string component_;
  Handlers handlers_;
  FrameCodec codec_{FrameCodec::Rules{kMaxFrame, FrameCodec::BelowOne::Refuse}};
  char readBuf_[16 * 1024];
  std::string pending_, inFlight_;
  bool writing_ = false;
};
