// The front's router on real loopback TCP with a hand-moved clock: in front of a real relay
// (the shard, which trusts the router's PROXY header from 127.0.0.1 only) and in front of a
// fake shard that shows the bytes exactly as they arrive. Direct players connect to the
// shard from 127.0.0.2, so the shard takes no header from them.
#include <algorithm>
#include <atomic>
#include <future>
#include <mutex>
#include <thread>

#include <arpa/inet.h>
#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include "base/Log.h"
#include "server/common/ProxyHeader.h"
#include "server/front/RelayRouter.h"
#include "server/front/RoomDirectory.h"
#include "server/relay/RelayServer.h"
#include "tests/server/RelayTestClient.h"

namespace {

using Bytes = RelayTestClient::Bytes;

// A listening socket on 127.0.0.1 that the test accepts on by hand.
class FakeShard {
 public:
  explicit FakeShard(int backlog = 16) {
    fd_ = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ::bind(fd_, reinterpret_cast<sockaddr*>(&a), sizeof a);
    ::listen(fd_, backlog);
    socklen_t len = sizeof a;
    ::getsockname(fd_, reinterpret_cast<sockaddr*>(&a), &len);
    port_ = ntohs(a.sin_port);
  }
  ~FakeShard() {
    for (int c : accepted_) ::close(c);
    ::close(fd_);
  }
  uint16_t Port() const { return port_; }
  int Accept(int timeoutMs = 5000) {
    pollfd p{fd_, POLLIN, 0};
    if (::poll(&p, 1, timeoutMs) <= 0) return -1;
    int c = ::accept(fd_, nullptr, nullptr);
    if (c >= 0) accepted_.push_back(c);
    return c;
  }
  // Whatever arrives on `c` until `count` bytes or the peer's end (or 5 s of quiet).
  static Bytes Read(int c, size_t count, bool* ended = nullptr) {
    Bytes out;
    while (out.size() < count) {
      pollfd p{c, POLLIN, 0};
      if (::poll(&p, 1, 5000) <= 0) break;
      uint8_t buf[4096];
      const ssize_t n = ::recv(c, buf, std::min(sizeof buf, count - out.size()), 0);
      if (n <= 0) {
        if (ended) *ended = true;
        break;
      }
      out.insert(out.end(), buf, buf + n);
    }
    return out;
  }

 private:
  int fd_ = -1;
  uint16_t port_ = 0;
  std::vector<int> accepted_;
};

class RelayRouterTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Log::SetEcho(false);
    listener_ = Log::AddListener([this](const std::string& line) {
      std::lock_guard<std::mutex> g(logLock_);
      lines_.push_back(line);
    });
    RelaySettings shardSettings;
    shardSettings.port = 0;
    shardSettings.maxPerAddress = 1000;
    // Networks: 127.0.0.1 is inside 127.0.0.0/31, 127.0.0.2 (the direct players) is not.
    shardSettings.trustedRouters = "10.0.0.0/8, ::1, 127.0.0.0/31";
    // The shard's frame clock runs in real time; the router's deadlines read the hand-moved clock.
    shard_ = std::make_unique<RelayServer>(shardCtx_, shardSettings, nullptr, nullptr, [] {
      return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
          .count();
    });
    shardPort_ = shard_->Listen();
    RelaySettings routerSettings;
    routerSettings.port = 0;
    routerSettings.maxPerAddress = 1000;
    router_ = std::make_unique<RelayRouter>(
        routerCtx_, routerSettings, directory_, [this] { return now_.load(); }, routerThreads_);
    routerPort_ = router_->Listen();
    shardThread_ = std::thread([this] { shardCtx_.run(); });
    routerThread_ = std::thread([this] { routerCtx_.run(); });
  }
  void TearDown() override {
    router_->Stop();
    shard_->Stop();
    On(routerCtx_, [] {});
    On(shardCtx_, [] {});
    shardWork_.reset();
    routerWork_.reset();
    shardCtx_.stop();
    routerCtx_.stop();
    shardThread_.join();
    routerThread_.join();
    router_.reset();
    shard_.reset();
    Log::RemoveListener(listener_);
    Log::SetEcho(true);
  }

  static void On(asio::io_context& ctx, const std::function<void()>& fn) {
    std::promise<void> done;
    asio::post(ctx, [&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }
  void Advance(int64_t ms) {
    now_ += ms;
    On(routerCtx_, [this] { router_->Tick(); });
  }

  struct Room {
    uint32_t uid = 0;
    std::vector<int32_t> tokens;
  };
  // A room of `slots` on the real shard, known to the directory.
  Room OpenOnShard(int slots) {
    Room r;
    r.uid = *directory_.Allocate({"s1", "127.0.0.1:" + std::to_string(shardPort_)});
    jproto::JoinResponseOperate resp;
    jproto::RoomInfoNotify info;
    for (int i = 0; i < slots; ++i) {
      auto* d = resp.add_datas();
      d->set_roomuid(r.uid);
      d->set_playeridx(static_cast<uint32_t>(i));
      d->set_token(1000 + i);
      d->set_playeruid(std::to_string(i));
      r.tokens.push_back(1000 + i);
    }
    bool ok = false;
    On(shardCtx_, [&] { ok = shard_->OpenPlacedRoom(resp, info); });
    EXPECT_TRUE(ok);
    return r;
  }
  int RouterSessions() {
    int n = 0;
    On(routerCtx_, [&] { n = router_->Sessions(); });
    return n;
  }
  // `n` bad blocks from 127.0.0.1, one connection each, then the bar at accept they make.
  void RefuseUntilBarred(int n) {
    for (int i = 0; i < n; ++i) {
      RelayTestClient c(routerPort_);
      c.Write(RelayTestClient::LengthPrefix(-1));
      EXPECT_TRUE(c.WaitClosed());
    }
    WaitForLine("barred for 60 s");
    RelayTestClient late(routerPort_);
    EXPECT_TRUE(late.WaitClosed());
    WaitForLine("address barred after repeated bad joins");
  }
  // Until every loop's count is `want` (bounded); the counts as they are then.
  std::vector<int> LoopSessionsOnceAll(int want) {
    std::vector<int> got;
    for (int i = 0; i < 2000; ++i) {
      got = router_->LoopSessions();
      if (std::all_of(got.begin(), got.end(), [want](int n) { return n == want; })) break;
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    return got;
  }
  int ShardConnections() {
    int n = 0;
    On(shardCtx_, [&] { n = shard_->ConnectionCount(); });
    return n;
  }
  size_t LinesWith(const std::string& text) {
    std::lock_guard<std::mutex> g(logLock_);
    size_t n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  void WaitForLine(const std::string& text) {
    for (int i = 0; i < 2000 && LinesWith(text) == 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    EXPECT_GT(LinesWith(text), 0u) << text;
  }
  // Frames of a room of two until one holds `action` at `slot` (bounded).
  static bool SeesAction(RelayTestClient& c, int slot, uint8_t action) {
    for (int i = 0; i < 200; ++i) {
      const Bytes f = c.Read(2);
      if (f.size() != 2) return false;
      if (f[static_cast<size_t>(slot)] == action) return true;
    }
    return false;
  }

  int routerThreads_ = 1;  // the router's event loops
  asio::io_context shardCtx_, routerCtx_;
  asio::executor_work_guard<asio::io_context::executor_type> shardWork_{shardCtx_.get_executor()};
  asio::executor_work_guard<asio::io_context::executor_type> routerWork_{routerCtx_.get_executor()};
  std::thread shardThread_, routerThread_;
  std::atomic<int64_t> now_{1'000'000};
  RoomDirectory directory_{1};
  std::unique_ptr<RelayServer> shard_;
  std::unique_ptr<RelayRouter> router_;
  uint16_t shardPort_ = 0, routerPort_ = 0;
  std::mutex logLock_;
  std::vector<std::string> lines_;
  int listener_ = 0;
};

// The join block whole, split at every byte, or with action bytes in the same segment: the
// player through the router gets its slot and exactly the frames a direct player gets.
TEST_F(RelayRouterTest, TheBlockWholeSplitAtEveryByteOrWithActionBytesReachesTheShard) {
  const Bytes block = RelayTestClient::JoinBlock(1000, 1);
  for (size_t split = 0; split <= block.size(); ++split) {
    SCOPED_TRACE("split at " + std::to_string(split));
    Room room = OpenOnShard(2);
    RelayTestClient routed(routerPort_);
    const Bytes b = RelayTestClient::JoinBlock(room.tokens[0], room.uid);
    const bool withAction = split == block.size();
    if (withAction) {
      Bytes both = b;
      both.push_back(0x05);
      routed.Write(both);  // one segment: the block and an action byte
    } else {
      routed.Write(Bytes(b.begin(), b.begin() + static_cast<std::ptrdiff_t>(split)));
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
      routed.Write(Bytes(b.begin() + static_cast<std::ptrdiff_t>(split), b.end()));
    }
    RelayTestClient direct(shardPort_, "127.0.0.2");
    direct.Write(RelayTestClient::JoinBlock(room.tokens[1], room.uid));
    ASSERT_EQ(routed.Read(1), Bytes{0});
    ASSERT_EQ(direct.Read(1), Bytes{1});
    if (withAction) {
      EXPECT_TRUE(SeesAction(direct, 0, 0x05));
    } else {
      EXPECT_EQ(routed.Read(12), direct.Read(12));
    }
    On(shardCtx_, [&] { shard_->CloseAllRooms("next case"); });
    EXPECT_TRUE(routed.WaitClosed());
  }
  // The shard logged the player's own address from the header.
  EXPECT_GT(LinesWith("for 127.0.0.1:"), 0u);
}

// Bytes reach the room in both directions after the join, and a client's frames equal a direct one's.
TEST_F(RelayRouterTest, ActionBytesFlowBothWaysAfterTheJoin) {
  Room room = OpenOnShard(2);
  RelayTestClient routed(routerPort_), direct(shardPort_, "127.0.0.2");
  routed.Write(RelayTestClient::JoinBlock(room.tokens[0], room.uid));
  direct.Write(RelayTestClient::JoinBlock(room.tokens[1], room.uid));
  ASSERT_EQ(routed.Read(1), Bytes{0});
  ASSERT_EQ(direct.Read(1), Bytes{1});
  routed.Write({0x11});
  EXPECT_TRUE(SeesAction(direct, 0, 0x11));
  direct.Write({0x22});
  EXPECT_TRUE(SeesAction(routed, 1, 0x22));
}

// Blocks that can never be right, unknown rooms and closes mid-block: closed with no byte,
// and nothing reaches the shard.
TEST_F(RelayRouterTest, BadBlocksAndUnknownRoomsCloseWithNoByte) {
  Room room = OpenOnShard(1);
  struct Case {
    const char* name;
    Bytes bytes;
    bool closeAfter;
    const char* line;
  };
  const Bytes good = RelayTestClient::JoinBlock(room.tokens[0], room.uid);
  Bytes n65 = RelayTestClient::LengthPrefix(65);
  n65.resize(4 + 65, 0x08);
  const Case cases[] = {
      {"N = -1", RelayTestClient::LengthPrefix(-1), false, "refused:"},
      {"N = 65", n65, false, "refused:"},
      {"undecodable", {3, 0, 0, 0, 0xff, 0xff, 0xff}, false, "refused:"},
      {"unknown room", RelayTestClient::JoinBlock(5, room.uid + 100), false, "unknown room"},
      {"closed mid-block", Bytes(good.begin(), good.begin() + 3), true, "closed by peer before its join block"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    const size_t before = LinesWith(c.line);
    RelayTestClient client(routerPort_);
    client.Write(c.bytes);
    if (c.closeAfter) {
      client.Close();
      for (int i = 0; i < 2000 && LinesWith(c.line) == before; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    } else {
      Bytes got;
      EXPECT_TRUE(client.WaitClosed(&got));
      EXPECT_TRUE(got.empty());
    }
    EXPECT_GT(LinesWith(c.line), before);
  }
  EXPECT_EQ(ShardConnections(), 0);
}

// Only a trusted router may name another address: from anyone else the header is a bad join block.
TEST_F(RelayRouterTest, TheShardTakesNoProxyHeaderFromOthers) {
  Room room = OpenOnShard(1);
  RelayTestClient forger(shardPort_, "127.0.0.2");
  const std::string h = ProxyHeader::Build(asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), 1),
                                           asio::ip::tcp::endpoint(asio::ip::make_address("127.0.0.1"), shardPort_));
  Bytes bytes(h.begin(), h.end());
  const Bytes block = RelayTestClient::JoinBlock(room.tokens[0], room.uid);
  bytes.insert(bytes.end(), block.begin(), block.end());
  forger.Write(bytes);
  Bytes got;
  EXPECT_TRUE(forger.WaitClosed(&got));
  EXPECT_TRUE(got.empty());
  WaitForLine("refused:");
}

TEST_F(RelayRouterTest, ASilentClientIsClosedAtTheJoinDeadline) {
  RelayTestClient silent(routerPort_);
  WaitForLine("router #1 open from");
  Advance(4999);
  EXPECT_TRUE(silent.ReadPending(30).empty());
  EXPECT_EQ(RouterSessions(), 1);
  Advance(1);
  EXPECT_TRUE(silent.WaitClosed());
  EXPECT_GT(LinesWith("no join block within 5000 ms"), 0u);
}

// Twenty refusals within a minute bar the address at accept, as the relay does.
TEST_F(RelayRouterTest, RepeatedRefusalsBarTheAddress) { RefuseUntilBarred(20); }

TEST_F(RelayRouterTest, AShardThatRefusesOrNeverAnswersClosesThePlayer) {
  {
    // Nothing listens there any more.
    uint16_t closedPort;
    {
      FakeShard gone;
      closedPort = gone.Port();
    }
    const uint32_t uid = *directory_.Allocate({"gone", "127.0.0.1:" + std::to_string(closedPort)});
    RelayTestClient c(routerPort_);
    c.Write(RelayTestClient::JoinBlock(1, uid));
    Bytes got;
    EXPECT_TRUE(c.WaitClosed(&got));
    EXPECT_TRUE(got.empty());
    EXPECT_GT(LinesWith("shard gone refused"), 0u);
  }
  {
    // A listener whose queue is full: the connect neither completes nor fails.
    FakeShard full(0);
    std::vector<std::unique_ptr<RelayTestClient>> fillers;
    fillers.push_back(std::make_unique<RelayTestClient>(full.Port()));
    const uint32_t uid = *directory_.Allocate({"stuck", "127.0.0.1:" + std::to_string(full.Port())});
    RelayTestClient c(routerPort_);
    c.Write(RelayTestClient::JoinBlock(1, uid));
    WaitForLine("router #");
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    Advance(1999);
    EXPECT_TRUE(c.ReadPending(30).empty());
    Advance(1);
    EXPECT_TRUE(c.WaitClosed());
    EXPECT_GT(LinesWith("did not answer within 2000 ms"), 0u);
  }
}

TEST_F(RelayRouterTest, AShardClosingMidMatchClosesThePlayer) {
  Room room = OpenOnShard(1);
  RelayTestClient c(routerPort_);
  c.Write(RelayTestClient::JoinBlock(room.tokens[0], room.uid));
  ASSERT_EQ(c.Read(1), Bytes{0});
  ASSERT_EQ(c.Read(3).size(), 3u);
  On(shardCtx_, [&] { shard_->CloseAllRooms("shard going away"); });
  EXPECT_TRUE(c.WaitClosed());
  // The shard's end reached the player as a half-close; the router lets go once the player closes too.
  c.Close();
  for (int i = 0; i < 1000 && RouterSessions() > 0; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  EXPECT_EQ(RouterSessions(), 0);
}

// The fake shard sees exactly: the PROXY header naming the player, the block, the bytes read
// past it; a half-close travels both ways once the bytes before it are through.
TEST_F(RelayRouterTest, TheShardGetsHeaderBlockAndRestAndHalfClosesPassOn) {
  FakeShard fake;
  const uint32_t uid = *directory_.Allocate({"fake", "127.0.0.1:" + std::to_string(fake.Port())});
  RelayTestClient c(routerPort_, "127.0.0.3");
  Bytes sent = RelayTestClient::JoinBlock(77, uid);
  sent.insert(sent.end(), {1, 2, 3});
  c.Write(sent);
  const int s = fake.Accept();
  ASSERT_GE(s, 0);
  Bytes head = FakeShard::Read(s, 16);
  ASSERT_EQ(head.size(), 16u);
  const size_t headerSize = 16 + ((size_t{head[14]} << 8) | head[15]);
  Bytes rest = FakeShard::Read(s, headerSize - 16 + sent.size());
  head.insert(head.end(), rest.begin(), rest.end());
  ProxyHeader::Parsed h;
  std::string error;
  ASSERT_EQ(ProxyHeader::Parse(head.data(), head.size(), h, error), ProxyHeader::Result::Done) << error;
  EXPECT_EQ(h.source.address().to_string(), "127.0.0.3");
  EXPECT_EQ(Bytes(head.begin() + static_cast<std::ptrdiff_t>(h.consumed), head.end()), sent);

  // The player ends its sending: the shard reads that end, answers, and ends too.
  ::shutdown(c.Fd(), SHUT_WR);
  bool ended = false;
  EXPECT_TRUE(FakeShard::Read(s, 1, &ended).empty());
  EXPECT_TRUE(ended);
  const uint8_t reply[] = {9, 8, 7};
  ASSERT_EQ(::send(s, reply, sizeof reply, MSG_NOSIGNAL), 3);
  ::shutdown(s, SHUT_WR);
  Bytes got;
  EXPECT_TRUE(c.WaitClosed(&got));
  EXPECT_EQ(got, (Bytes{9, 8, 7}));
}

// The shard ends, the player's end never comes (its reset lost, its host gone): the router lets
// both go 10 s after the shard's end, on its clock.
TEST_F(RelayRouterTest, APlayerThatNeverEndsAfterTheShardEndedIsLetGo) {
  FakeShard fake;
  const uint32_t uid = *directory_.Allocate({"fake", "127.0.0.1:" + std::to_string(fake.Port())});
  RelayTestClient c(routerPort_);
  c.Write(RelayTestClient::JoinBlock(1, uid));
  const int s = fake.Accept();
  ASSERT_GE(s, 0);
  ASSERT_FALSE(FakeShard::Read(s, 16).empty());
  ::shutdown(s, SHUT_WR);
  EXPECT_TRUE(c.WaitClosed());  // the shard's end reached the player, who stays silent
  Advance(RelayRouter::kAfterEndMs - 1);
  EXPECT_EQ(RouterSessions(), 1);
  Advance(1);
  EXPECT_EQ(RouterSessions(), 0);
  bool ended = false;
  FakeShard::Read(s, 1 << 20, &ended);
  EXPECT_TRUE(ended);
  EXPECT_GT(LinesWith("the player did not end within 10000 ms"), 0u);
}

// A player that never reads: at most 256 KiB wait toward it, then both sides close.
TEST_F(RelayRouterTest, AReaderThatNeverReadsIsClosedAtTheCap) {
  FakeShard fake;
  const uint32_t uid = *directory_.Allocate({"fake", "127.0.0.1:" + std::to_string(fake.Port())});
  RelayTestClient c(routerPort_);
  int small = 4096;
  ::setsockopt(c.Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
  c.Write(RelayTestClient::JoinBlock(1, uid));
  const int s = fake.Accept();
  ASSERT_GE(s, 0);
  std::vector<uint8_t> chunk(64 * 1024, 0x42);
  bool failed = false;
  for (int i = 0; i < 1024 && !failed; ++i) {
    pollfd p{s, POLLOUT, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    if (p.revents & (POLLERR | POLLHUP)) failed = true;
    else if (::send(s, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN) failed = true;
  }
  EXPECT_TRUE(failed) << "the router kept taking bytes toward a player that reads nothing";
  EXPECT_GT(LinesWith("bytes unsent toward the player"), 0u);
}

// The same router on four event loops: one connection on each at once. The loops meet only
// through what they post home (refusals, connections gone), which the sanitizer build watches.
class RelayRouterLoopsTest : public RelayRouterTest {
 protected:
  static constexpr int kLoops = 4;
  RelayRouterLoopsTest() { routerThreads_ = kLoops; }

  // One player of `room` on each loop, each joined with its slot's token and given its slot.
  std::vector<std::unique_ptr<RelayTestClient>> JoinOnEveryLoop(const Room& room) {
    std::vector<std::unique_ptr<RelayTestClient>> players;
    for (int i = 0; i < kLoops; ++i) {
      players.push_back(std::make_unique<RelayTestClient>(routerPort_));
      players.back()->Write(RelayTestClient::JoinBlock(room.tokens[static_cast<size_t>(i)], room.uid));
      EXPECT_EQ(players.back()->Read(1), Bytes{static_cast<uint8_t>(i)});
    }
    EXPECT_EQ(LoopSessionsOnceAll(1), std::vector<int>(kLoops, 1));
    return players;
  }
};

// Four players of one room, one on each loop: each gets its slot, bytes go both ways, every
// player receives the same frames; the shard closing mid-match closes all four, and every
// loop lets go of its connection.
TEST_F(RelayRouterLoopsTest, OneRoomsPlayersOnEveryLoopPlayAndAShardClosingEndsThemAll) {
  Room room = OpenOnShard(kLoops);
  auto players = JoinOnEveryLoop(room);
  ASSERT_FALSE(HasFailure());
  const Bytes first = players[0]->Read(4 * 10);
  ASSERT_EQ(first.size(), 40u);
  for (int i = 1; i < kLoops; ++i) EXPECT_EQ(players[static_cast<size_t>(i)]->Read(4 * 10), first) << i;
  // Each sends its own action; each player sees every other one's in its frames.
  for (int i = 0; i < kLoops; ++i) players[static_cast<size_t>(i)]->Write({static_cast<uint8_t>(0x10 + i)});
  for (int i = 0; i < kLoops; ++i) {
    std::vector<bool> seen(kLoops, false);
    for (int f = 0; f < 200 && std::find(seen.begin(), seen.end(), false) != seen.end(); ++f) {
      const Bytes frame = players[static_cast<size_t>(i)]->Read(4);
      ASSERT_EQ(frame.size(), 4u);
      for (int k = 0; k < kLoops; ++k)
        seen[static_cast<size_t>(k)] = seen[static_cast<size_t>(k)] || frame[static_cast<size_t>(k)] == 0x10 + k;
    }
    EXPECT_EQ(seen, std::vector<bool>(kLoops, true)) << "player " << i;
  }
  On(shardCtx_, [&] { shard_->CloseAllRooms("shard going away"); });
  for (auto& p : players) {
    EXPECT_TRUE(p->WaitClosed());
    p->Close();
  }
  EXPECT_EQ(LoopSessionsOnceAll(0), std::vector<int>(kLoops, 0));
}

// A connection on each loop to the fake shard: each gets the header, its block and the bytes
// past it; three pass half-closes both ways while the fourth, a player that never reads, is
// closed at the cap on its own loop; the other loops' connections carry on.
TEST_F(RelayRouterLoopsTest, HalfClosesPassOnAndTheCapHoldsOnEveryLoop) {
  FakeShard fake;
  const uint32_t uid = *directory_.Allocate({"fake", "127.0.0.1:" + std::to_string(fake.Port())});
  std::vector<std::unique_ptr<RelayTestClient>> players;
  std::vector<int> shardSide;
  std::vector<Bytes> sent;
  int small = 4096;
  for (int i = 0; i < kLoops; ++i) {
    players.push_back(std::make_unique<RelayTestClient>(routerPort_));
    if (i == kLoops - 1) ::setsockopt(players.back()->Fd(), SOL_SOCKET, SO_RCVBUF, &small, sizeof small);
    sent.push_back(RelayTestClient::JoinBlock(100 + i, uid));
    sent.back().insert(sent.back().end(), {1, 2, static_cast<uint8_t>(i)});
    players.back()->Write(sent.back());
    const int s = fake.Accept();
    ASSERT_GE(s, 0);
    shardSide.push_back(s);
  }
  EXPECT_EQ(LoopSessionsOnceAll(1), std::vector<int>(kLoops, 1));
  // Each shard-side connection gets its own player's bytes (in accept order: one at a time).
  for (int i = 0; i < kLoops; ++i) {
    const int s = shardSide[static_cast<size_t>(i)];
    Bytes head = FakeShard::Read(s, 16);
    ASSERT_EQ(head.size(), 16u);
    const size_t headerSize = 16 + ((size_t{head[14]} << 8) | head[15]);
    const Bytes rest = FakeShard::Read(s, headerSize - 16 + sent[static_cast<size_t>(i)].size());
    head.insert(head.end(), rest.begin(), rest.end());
    ProxyHeader::Parsed h;
    std::string error;
    ASSERT_EQ(ProxyHeader::Parse(head.data(), head.size(), h, error), ProxyHeader::Result::Done) << error;
    EXPECT_EQ(Bytes(head.begin() + static_cast<std::ptrdiff_t>(h.consumed), head.end()), sent[static_cast<size_t>(i)]);
  }
  // The fourth: the shard floods a player that reads nothing until the router closes it.
  const int flooded = shardSide[kLoops - 1];
  std::vector<uint8_t> chunk(64 * 1024, 0x42);
  bool failed = false;
  for (int i = 0; i < 1024 && !failed; ++i) {
    pollfd p{flooded, POLLOUT, 0};
    if (::poll(&p, 1, 5000) <= 0) break;
    if (p.revents & (POLLERR | POLLHUP)) failed = true;
    else if (::send(flooded, chunk.data(), chunk.size(), MSG_NOSIGNAL | MSG_DONTWAIT) < 0 && errno != EAGAIN)
      failed = true;
  }
  EXPECT_TRUE(failed) << "the router kept taking bytes toward a player that reads nothing";
  EXPECT_GT(LinesWith("bytes unsent toward the player"), 0u);
  // The others: the player ends its sending, the shard reads that end, answers and ends too.
  for (int i = 0; i < kLoops - 1; ++i) {
    SCOPED_TRACE("player " + std::to_string(i));
    RelayTestClient& c = *players[static_cast<size_t>(i)];
    const int s = shardSide[static_cast<size_t>(i)];
    ::shutdown(c.Fd(), SHUT_WR);
    bool ended = false;
    EXPECT_TRUE(FakeShard::Read(s, 1, &ended).empty());
    EXPECT_TRUE(ended);
    const uint8_t reply[] = {9, 8, static_cast<uint8_t>(i)};
    ASSERT_EQ(::send(s, reply, sizeof reply, MSG_NOSIGNAL), 3);
    ::shutdown(s, SHUT_WR);
    Bytes got;
    EXPECT_TRUE(c.WaitClosed(&got));
    EXPECT_EQ(got, (Bytes{9, 8, static_cast<uint8_t>(i)}));
  }
  EXPECT_EQ(LoopSessionsOnceAll(0), std::vector<int>(kLoops, 0));
}

// Join deadlines are kept by every loop's own clock, and refusals on every loop count toward
// the one bar per address at accept.
TEST_F(RelayRouterLoopsTest, EveryLoopKeepsTheJoinDeadlineAndItsRefusalsBarTheAddress) {
  std::vector<std::unique_ptr<RelayTestClient>> silent;
  for (int i = 0; i < kLoops; ++i) silent.push_back(std::make_unique<RelayTestClient>(routerPort_));
  EXPECT_EQ(LoopSessionsOnceAll(1), std::vector<int>(kLoops, 1));
  now_ += 4999;
  std::this_thread::sleep_for(std::chrono::milliseconds(120));  // past every loop's tick
  for (auto& c : silent) EXPECT_TRUE(c->ReadPending(10).empty());
  now_ += 1;
  for (auto& c : silent) EXPECT_TRUE(c->WaitClosed());
  EXPECT_EQ(LinesWith("no join block within 5000 ms"), size_t{kLoops});
  // Sixteen more refusals, on whichever loops have the fewest, make twenty within the minute.
  RefuseUntilBarred(20 - kLoops);
}

// Stopping with connections open on every loop closes them all, and the loops then stop.
TEST_F(RelayRouterLoopsTest, StopClosesTheConnectionsOfEveryLoop) {
  Room room = OpenOnShard(kLoops);
  auto players = JoinOnEveryLoop(room);
  ASSERT_FALSE(HasFailure());
  router_->Stop();
  for (auto& p : players) EXPECT_TRUE(p->WaitClosed());
  EXPECT_EQ(LoopSessionsOnceAll(0), std::vector<int>(kLoops, 0));
  EXPECT_EQ(LinesWith("close: server stopping"), size_t{kLoops});
}

}  // namespace
