#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

#include <memory>
#include <thread>
#include <vector>

#include "tests/server/LobbyFixture.h"

namespace {

using LobbyFlood = LobbyFixture;
using Clients = std::vector<std::unique_ptr<LobbyTestClient>>;

// `n` silent connections from `address`, each known to the server (a heartbeat answered).
void OpenSilent(Clients& out, uint16_t port, const char* address, int n) {
  for (int i = 0; i < n; ++i) {
    out.push_back(std::make_unique<LobbyTestClient>(port, address));
    ASSERT_TRUE(out.back()->Sync()) << address << " #" << i;
  }
}

TEST_F(LobbyFlood, SilentConnectionsMakeWayForAPlayerAndMissTheirLoginDeadline) {
  config.lobby.maxConnections = 8;
  config.lobby.maxPerAddress = 8;
  config.lobby.maxUnauthPerAddress = 3;
  config.lobby.loginDeadlineMs = 200;
  Start();
  Clients idle;
  OpenSilent(idle, port, "127.0.0.2", 3);
  OpenSilent(idle, port, "127.0.0.3", 3);
  OpenSilent(idle, port, "127.0.0.4", 2);
  ASSERT_EQ(Stats().connections, 8);

  // A fourth silent one from an address that has three is refused, whatever room is left.
  LobbyTestClient extra(port, "127.0.0.2");
  EXPECT_TRUE(extra.WaitClosed());

  // The port is full of sockets that never logged in: a player still gets in, and the
  // oldest of them goes.
  LobbyTestClient honest(port);
  EXPECT_EQ(Login(honest, "alice", "pw"), jproto::AUTH_OK);
  EXPECT_TRUE(idle[0]->WaitClosed());
  EXPECT_EQ(Stats().connections, 8);

  // Past the deadline every silent one is closed; the player stays.
  Advance(199);
  EXPECT_TRUE(idle[1]->Sync());
  Advance(1);
  for (size_t i = 1; i < idle.size(); ++i) EXPECT_TRUE(idle[i]->WaitClosed()) << i;
  EXPECT_TRUE(honest.Sync());
  EXPECT_EQ(Stats().loggedIn, 1);
}

TEST_F(LobbyFlood, AKickedOutConnectionGetsADeadlineOfItsOwn) {
  config.lobby.loginDeadlineMs = 200;
  Start();
  LobbyTestClient first(port), second(port);
  ASSERT_EQ(Login(first, "alice", "pw"), jproto::AUTH_OK);
  Advance(150);
  ASSERT_EQ(Login(second, "alice", "pw"), jproto::AUTH_OK);
  ASSERT_TRUE(first.RecvType(jproto::KICK_OUT_NOTIFY).has_value());
  Advance(150);
  EXPECT_TRUE(first.Sync());  // its deadline counts from the kick-out
  Advance(50);
  EXPECT_TRUE(first.WaitClosed());
  EXPECT_TRUE(second.Sync());
}

// With the descriptors used up, the acceptor neither spins nor floods the log, the waiting
// connections are closed rather than left hanging, and once descriptors are back a player
// logs in.
TEST_F(LobbyFlood, OutOfDescriptorsBacksOffAndRecovers) {
  LogLines log;
  config.lobby.maxUnauthPerAddress = 100;
  Start();
  rlimit old{};
  ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &old), 0);
  // The client sockets exist before the limit drops, so only the server's accepts hit it.
  std::vector<int> socks;
  for (int i = 0; i < 24; ++i) socks.push_back(::socket(AF_INET, SOCK_STREAM, 0));
  // New descriptors take the lowest free numbers below the limit: leave three of them.
  int limit = 0;
  for (int free = 0; free < 3; ++limit)
    if (::fcntl(limit, F_GETFD) == -1) ++free;
  rlimit low = old;
  low.rlim_cur = static_cast<rlim_t>(limit);
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &low), 0);
  sockaddr_in addr{};
  addr.sin_family = AF_INET;
  addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  addr.sin_port = htons(port);
  for (int s : socks) ::connect(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr);
  std::this_thread::sleep_for(std::chrono::milliseconds(1600));
  const int failLines = log.Count("accept failed");
  int closedByServer = 0;
  for (int s : socks) {
    pollfd p{s, POLLIN, 0};
    char b;
    if (::poll(&p, 1, 0) > 0 && ::recv(s, &b, 1, MSG_DONTWAIT) == 0) ++closedByServer;
  }
  ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &old), 0);
  for (int s : socks) ::close(s);
  EXPECT_GE(failLines, 1);
  EXPECT_LE(failLines, 3);  // once a second, with the count
  EXPECT_GE(closedByServer, 1);
  LobbyTestClient honest(port);
  EXPECT_EQ(Login(honest, "alice", "pw"), jproto::AUTH_OK);
}

}  // namespace
