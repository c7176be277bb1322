#include <memory>
#include <thread>
#include <vector>

#include <fcntl.h>
#include <poll.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <unistd.h>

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
  // Every thread of the lobby (its context's, the account store's, a hash thread) has run
  // before the descriptors run out. The sanitizer build needs that: UBSan checks a class's
  // first member call by reading its vtable through a pipe, and without descriptors for one
  // it reports a sound object as having an invalid vptr (a thread that reached its first
  // call only then was reported so).
  {
    LobbyTestClient first(port);
    ASSERT_EQ(Login(first, "alice", "pw"), jproto::AUTH_OK);
  }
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

namespace {

void SendLogin(LobbyTestClient& c, const std::string& name, const std::string& pwd) {
  jproto::LoginAuthRequest req;
  req.set_name(name);
  req.set_pwd(pwd);
  c.Send(jproto::LOGIN_AUTH_REQUEST, req);
}

int Result(LobbyTestClient& c) {
  auto p = c.RecvType(jproto::LOGIN_RESULT_NOTIFY);
  return p ? p->As<jproto::LoginResultNotify>().result() : -1;
}

// A flood of new names from one address takes only its own share of the waiting hashes: a
// player with an account logs in while it runs.
TEST_F(LobbyFlood, NewNameFloodLeavesRoomForKnownNames) {
  config.auth.maxPending = 4;
  config.auth.maxPendingPerAddress = 2;
  config.auth.creationsPerAddress = 1000;
  config.auth.hashThreads = 2;
  config.auth.strength = "interactive";  // slow enough that the flood is still hashing
  Start();
  {
    LobbyTestClient owner(port);
    ASSERT_EQ(Login(owner, "alice", "pw"), jproto::AUTH_OK);
  }
  Clients flood;
  for (int i = 0; i < 8; ++i) {
    flood.push_back(std::make_unique<LobbyTestClient>(port, "127.0.0.2"));
    SendLogin(*flood.back(), "new" + std::to_string(i), "x");
  }
  for (auto& f : flood) ASSERT_TRUE(f->Sync());
  LobbyTestClient honest(port);
  EXPECT_EQ(Login(honest, "alice", "pw"), jproto::AUTH_OK);
  int refused = 0;
  for (auto& f : flood) refused += Result(*f) == jproto::UNKNOW_ERR;
  EXPECT_EQ(refused, 6) << "two at a time from one address";
}

TEST_F(LobbyFlood, AccountCreationIsLimitedPerAddressAndPerServer) {
  LogLines log;
  config.auth.creationsPerAddress = 2;
  config.auth.creationWindowSeconds = 60;
  config.auth.creationsPerMinute = 3;
  config.lobby.loginDeadlineMs = 3600000;
  Start();
  LobbyTestClient a(port, "127.0.0.2"), b(port, "127.0.0.3");
  struct Step {
    LobbyTestClient* c;
    std::string name;
    int result;
  } steps[] = {
      {&a, "a1", jproto::AUTH_OK},    {&a, "a2", jproto::AUTH_OK},
      {&a, "a3", jproto::UNKNOW_ERR},                                  // the address's two are used
      {&a, "a4", jproto::UNKNOW_ERR}, {&a, "a1", jproto::AUTH_OK},     // an existing name is no creation
      {&b, "b1", jproto::AUTH_OK},    {&b, "b2", jproto::UNKNOW_ERR},  // the server's three a minute are used
  };
  for (const auto& s : steps) EXPECT_EQ(Login(*s.c, s.name, "pw"), s.result) << s.name;
  EXPECT_EQ(log.Count("account creation refused for 127.0.0.2"), 1) << "one line per address per minute";
  EXPECT_EQ(log.Count("account creation refused for 127.0.0.3"), 1);
  Advance(60000);
  EXPECT_EQ(Login(a, "a3", "pw"), jproto::AUTH_OK);
  EXPECT_EQ(Login(b, "b2", "pw"), jproto::AUTH_OK);
}

// Wrong passwords lock only the address they come from: the owner still logs in elsewhere.
TEST_F(LobbyFlood, FailuresLockTheirAddressNotTheAccount) {
  config.auth.maxFailures = 3;
  config.auth.maxFailuresPerAddress = 5;
  config.lobby.loginDeadlineMs = 3600000;
  Start();
  LobbyTestClient owner(port), guesser(port, "127.0.0.2"), sprayer(port, "127.0.0.3");
  ASSERT_EQ(Login(owner, "alice", "right"), jproto::AUTH_OK);
  ASSERT_EQ(Login(owner, "bob", "right"), jproto::AUTH_OK);
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Login(guesser, "alice", "wrong"), jproto::AUTH_FAIL);
  EXPECT_EQ(Login(guesser, "alice", "right"), jproto::AUTH_FAIL) << "this pair is locked";
  EXPECT_EQ(Login(guesser, "bob", "right"), jproto::AUTH_OK) << "only the pair";
  EXPECT_EQ(Login(owner, "alice", "right"), jproto::AUTH_OK) << "the owner from elsewhere";
  // Guessing across names locks the address for every name.
  for (const char* n : {"alice", "bob", "alice", "bob", "bob"})
    EXPECT_EQ(Login(sprayer, n, "wrong"), jproto::AUTH_FAIL);
  EXPECT_EQ(Login(sprayer, "carol", "pw"), jproto::AUTH_FAIL) << "the address is locked";
  EXPECT_EQ(Login(owner, "bob", "right"), jproto::AUTH_OK);
  Advance(60000);
  EXPECT_EQ(Login(guesser, "alice", "right"), jproto::AUTH_OK);
  EXPECT_EQ(Login(sprayer, "carol", "pw"), jproto::AUTH_OK);
}

}  // namespace
