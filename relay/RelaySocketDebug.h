#pragma once
// The loopback transport: no server, one made-up frame every 33 ms, so that a match can be
// played alone. The local input drives slot 0, or the last slot with isPlayer2. It sends no
// slot byte; the relay client takes slot 0 in debug mode.
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "relay/IRelaySocket.h"

class ManagedThread;

class RelaySocketDebug : public IRelaySocket {
 public:
  explicit RelaySocketDebug(bool isPlayer2 = false);
  ~RelaySocketDebug() override;

  bool IsConnected() override { return true; }
  // The last byte becomes the action of the following frames.
  void SendData(const Bytes& data) override;
  Bytes RecvData() override;
  // Stops the generator and waits for it.
  void Destroy() override;

  static constexpr int kFrameMs = 33;

 private:
  void Generate();

  const bool isPlayer2;
  const int playerCount = 2;
  std::atomic<uint8_t> action{0};

  std::mutex lockDataListObj;
  Bytes dataList;

  std::mutex stopLock;
  std::condition_variable stopSignal;
  bool stop = false;
  ManagedThread* th = nullptr;
};
