#pragma once
// The TCP transport to the relay server: an asynchronous connect on the network context, the
// join block written before anything else, then a send thread and a receive thread that each
// pass every millisecond. Bytes cross threads only through the two locked buffers.
//
// The two I/O threads use the native descriptor with blocking calls (never the asio socket
// object from two threads). A failure is posted once, as SOCKET_EVENT::RELAY_SOCKET_ERR,
// through the main-thread queue.
#include <asio/ip/tcp.hpp>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>

#include "IRelaySocket.h"
#include "MainThreadQueue.h"

class ManagedThread;

class RelaySocket : public IRelaySocket {
 public:
  // Starts connecting at once and returns; `authBytes` (the join block) is written as the
  // very first bytes once connected.
  RelaySocket(std::string host, int port, Bytes authBytes, MainThreadQueue mainQueue);
  ~RelaySocket() override;

  bool IsConnected() override;
  void SendData(const Bytes& data) override;
  Bytes RecvData() override;
  // Cancels a connect in progress, stops both threads and waits for them, then closes the
  // connection. Posts no event.
  void Destroy() override;

 private:
  void OnResolved(const asio::error_code& ec, const asio::ip::tcp::resolver::results_type& results);
  void OnConnected(const asio::error_code& ec);
  void Run();
  void Send();
  void Recv();
  // Posts RELAY_SOCKET_ERR unless a failure of this connection was posted already.
  void ReportFailure();

  const std::string host;
  const int port;
  const Bytes authBytes;
  const MainThreadQueue mainQueue;

  std::mutex recvDataLockObj;
  Bytes recvData;
  std::mutex sendDataLockObj;
  Bytes sendData;

  // Used only on the network context thread, until the connect has concluded.
  asio::ip::tcp::resolver resolver;
  asio::ip::tcp::socket socket;

  // The connected descriptor, taken from `socket`; closed by Destroy once both threads ended.
  int fd = -1;
  ManagedThread* sendTh = nullptr;
  ManagedThread* recvTh = nullptr;

  std::atomic<bool> connected{false};
  std::atomic<bool> die{false};   // the relay closed the connection
  std::atomic<bool> stop{false};  // Destroy asked the threads to end
  std::atomic<bool> failureReported{false};

  // Meeting point of Destroy and the connect completion.
  std::mutex stateLock;
  std::condition_variable stateChanged;
  bool connectPending = true;
  bool cancelDone = false;
  bool destroyed = false;
};
