#pragma once
// A relay transport. SendData and RecvData never wait for the network and may be called from
// any thread (the main thread and a catch-up worker).
#include <cstddef>
#include <cstdint>
#include <vector>

class IRelaySocket {
 public:
  using Bytes = std::vector<uint8_t>;
  // Bytes received and not yet consumed beyond which the relay is taken as failed: a match
  // sends a few bytes a frame, 50 frames a second, so only a relay gone wrong gets here.
  static constexpr size_t kMaxBacklog = 1u << 20;

  virtual ~IRelaySocket() = default;

  // The transport can currently carry bytes.
  virtual bool IsConnected() = 0;
  // Queues bytes for sending; an empty array queues nothing.
  virtual void SendData(const Bytes& data) = 0;
  // Takes every byte received so far (possibly none).
  virtual Bytes RecvData() = 0;
  // Stops the transport's threads and releases the connection; idempotent.
  virtual void Destroy() = 0;
};
