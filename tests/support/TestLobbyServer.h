#pragma once
// A lobby server for tests on 127.0.0.1 (a port of the system's choosing). It accepts any
// number of clients, one after another or at once, records every byte each one sends, and
// lets the test answer with raw bytes or framed packets, close or reset a connection, stop
// reading (a silent server), or stop listening (so that connects are refused). An optional
// handler answers decoded packets as they arrive, for scripted lobbies.
//
// One thread serves every socket; every wait has a limit, so a broken client fails the test
// instead of hanging it. The server stops, and closes everything, when it is destroyed.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "net/wire/proto/PktData.pb.h"

class TestLobbyServer {
 public:
  using Bytes = std::vector<uint8_t>;
  // Called on the server thread for every complete packet a client sends.
  using Handler = std::function<void(TestLobbyServer& server, int conn, const jproto::PktData& pkt)>;
  static constexpr std::chrono::milliseconds kWait{10000};

  explicit TestLobbyServer(Handler handler = {});
  ~TestLobbyServer();
  TestLobbyServer(const TestLobbyServer&) = delete;
  TestLobbyServer& operator=(const TestLobbyServer&) = delete;

  int Port() const { return port; }
  // A loopback port on which nothing listens.
  static int ClosedPort();

  // Connections accepted so far, numbered from 0 in accept order.
  int Connections();
  bool WaitForConnections(int count, std::chrono::milliseconds limit = kWait);

  // Everything connection `conn` has sent so far.
  Bytes Received(int conn);
  // The packets decoded from what `conn` sent (a broken frame ends the list).
  std::vector<jproto::PktData> Packets(int conn);
  bool WaitForPackets(int conn, size_t count, std::chrono::milliseconds limit = kWait);
  // True when `conn` has been closed by the client (a read of 0 or an error).
  bool ClientClosed(int conn);
  bool WaitForClientClose(int conn, std::chrono::milliseconds limit = kWait);

  // Waits (up to kWait) for connection `conn` to be accepted, then writes all of `data`.
  void Write(int conn, const Bytes& data);
  void SendPacket(int conn, int32_t id, const std::string& body);
  // An orderly close (the client reads 0), or a reset (RST).
  void Close(int conn);
  void Reset(int conn);
  // While set, nothing more is read from any client.
  void SetSilent(bool on) { silent = on; }
  // Stops accepting; connects are refused from now on.
  void StopListening();

  // Frames a packet as the lobby protocol does, without the code under test.
  static Bytes Frame(int32_t id, const std::string& body);
  // Cuts a byte stream into envelopes; stops at a frame that does not decode.
  static std::vector<jproto::PktData> Decode(const Bytes& stream);

 private:
  struct Conn {
    int fd = -1;
    Bytes received;
    bool clientClosed = false;
  };

  void Serve();
  bool WaitFor(const std::function<bool()>& done, std::chrono::milliseconds limit);

  Handler handler;
  int listenFd = -1;
  int port = 0;
  int wakeFds[2] = {-1, -1};

  std::mutex lock;  // guards conns
  std::condition_variable changed;
  std::vector<Conn> conns;

  std::atomic<bool> silent{false};
  std::atomic<bool> stop{false};
  std::thread th;
};
