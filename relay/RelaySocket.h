#pragma once
// The TCP transport to the relay server: an asynchronous connect on the network context, the
// join block written before anything else, then a send thread and a receive thread. Neither
// passes on a timer: the send thread sleeps in poll until SendData signals an event
// descriptor (or Destroy signals the stop descriptor), and writes everything queued by then
// in one write; the receive thread sleeps in poll until the socket is readable (or the stop),
// so a byte is taken the moment it arrives and the owner's `onArrival` is told. Bytes cross
// threads only through the two locked buffers.
//
// The two I/O threads use the native descriptor with blocking calls (never the asio socket
// object from two threads). A failure is posted once, as SOCKET_EVENT::RELAY_SOCKET_ERR,
// through the main-thread queue, and never ahead of the bytes received before it: while some
// wait to be taken, it is posted by the RecvData that takes them. More than kMaxBacklog bytes
// waiting to be taken is a failure too.
#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

#include <asio/ip/tcp.hpp>

#include "base/MainThreadPoster.h"
#include "relay/IRelaySocket.h"

class ManagedThread;

class RelaySocket : public IRelaySocket {
 public:
  // Starts connecting at once and returns; `authBytes` (the join block) is written as the
  // very first bytes once connected. `onArrival`, when given, is called on the receive thread
  // after every read that added bytes (it must only signal, such as FrameLoop::Wake).
  RelaySocket(std::string host, int port, Bytes authBytes, MainThreadPoster mainQueue,
              std::function<void()> onArrival = {});
  ~RelaySocket() override;

  bool IsConnected() override;
  void SendData(const Bytes& data) override;
  Bytes RecvData() override;
  // Cancels a connect in progress (without waiting for it: a name lookup cannot be cut short),
  // stops both threads and waits for them, then closes the connection. Posts no event.
  void Destroy() override;

 private:
  // The connect attempt. Its completion handlers hold this, not the transport, so that
  // Destroy never waits for the network context: a handler uses the transport only under
  // `lock` and only while `owner` is set, and Destroy clears `owner` under the same lock.
  struct Connect {
    explicit Connect(asio::io_context& io) : resolver(io), socket(io) {}
    std::mutex lock;
    RelaySocket* owner = nullptr;
    // Used only on the network context thread once the attempt has been posted there.
    asio::ip::tcp::resolver resolver;
    asio::ip::tcp::socket socket;
  };

  static void OnResolved(const std::shared_ptr<Connect>& c, const asio::error_code& ec,
                         const asio::ip::tcp::resolver::results_type& results);
  static void OnConnected(const std::shared_ptr<Connect>& c, const asio::error_code& ec);
  // Takes the connected descriptor, writes the join block and starts the threads (under the
  // attempt's lock, on the network context thread).
  void Connected(asio::ip::tcp::socket& socket);
  void Run();
  void Send();
  void Recv();
  // The connection failed: marks it so, and reports it now or, while received bytes wait to
  // be taken, at the RecvData that takes them.
  void Fail();
  // Posts RELAY_SOCKET_ERR unless a failure of this connection was posted already.
  void ReportFailure();

  const std::string host;
  const int port;
  const Bytes authBytes;
  const MainThreadPoster mainQueue;
  const std::function<void()> onArrival;

  // Event descriptors: `sendEvent` is signalled by SendData, `stopEvent` by Destroy (and
  // stays signalled, so that both threads see it).
  int sendEvent = -1;
  int stopEvent = -1;

  std::mutex recvDataLockObj;
  Bytes recvData;
  bool failurePending = false;  // under recvDataLockObj
  std::mutex sendDataLockObj;
  Bytes sendData;

  std::shared_ptr<Connect> conn;

  // The connected descriptor, taken from the attempt's socket; closed by Destroy once both
  // threads ended. Written under the attempt's lock.
  int fd = -1;
  ManagedThread* sendTh = nullptr;
  ManagedThread* recvTh = nullptr;

  std::atomic<bool> connected{false};
  std::atomic<bool> die{false};   // the relay closed the connection
  std::atomic<bool> stop{false};  // Destroy asked the threads to end
  std::atomic<bool> failureReported{false};
  std::atomic<bool> destroyed{false};
};
