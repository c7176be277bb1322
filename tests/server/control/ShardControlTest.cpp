// The front's end of the control link on real loopback TCP, with a hand-moved clock; the
// shards are plain framed test clients, so every byte they send is the test's choice.
#include <atomic>
#include <future>
#include <mutex>
#include <optional>
#include <thread>

#include <asio/executor_work_guard.hpp>
#include <asio/io_context.hpp>
#include <asio/post.hpp>
#include <gtest/gtest.h>

#include "base/Log.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "server/control/proto/ControlDataType.pb.h"
#include "server/front/ShardControl.h"
#include "tests/server/LobbyTestClient.h"

namespace {

class ShardControlTest : public ::testing::Test {
 protected:
  struct Events : IRelayEvents {
    std::vector<std::pair<uint32_t, int32_t>> admitted, frames;
    std::vector<uint32_t> timedOut;
    void OnSlotAdmitted(uint32_t uid, int32_t slot) override { admitted.emplace_back(uid, slot); }
    void OnSlotLost(const jproto::BattleLostConnOperate&) override {}
    void OnRelayTimeOut(const jproto::RelayTimeOutOperate& op) override { timedOut.push_back(op.roomuid()); }
    void OnFramesSent(uint32_t uid, int32_t n) override { frames.emplace_back(uid, n); }
  };

  void SetUp() override {
    Log::SetEcho(false);
    listener_ = Log::AddListener([this](const std::string& line) {
      std::lock_guard<std::mutex> g(logLock_);
      lines_.push_back(line);
    });
    config_.control.port = 0;
    config_.control.secret = "the-secret";
    control_ = std::make_unique<ShardControl>(
        ctx_, config_, directory_, [this] { return now_.load(); }, ShardControl::Records{});
    control_->SetEvents(&events_);
    port_ = control_->Listen();
    thread_ = std::thread([this] { ctx_.run(); });
  }
  void TearDown() override {
    On([this] { control_->Stop(); });
    work_.reset();
    ctx_.stop();
    thread_.join();
    control_.reset();
    Log::RemoveListener(listener_);
    Log::SetEcho(true);
  }

  void On(const std::function<void()>& fn) {
    std::promise<void> done;
    asio::post(ctx_, [&] {
      fn();
      done.set_value();
    });
    done.get_future().wait();
  }
  void Advance(int64_t ms) {
    now_ += ms;
    On([this] { control_->Tick(); });
  }
  size_t LinesWith(const std::string& text) {
    std::lock_guard<std::mutex> g(logLock_);
    size_t n = 0;
    for (const auto& l : lines_) n += l.find(text) != std::string::npos ? 1 : 0;
    return n;
  }
  std::string AllLines() {
    std::lock_guard<std::mutex> g(logLock_);
    std::string all;
    for (const auto& l : lines_) all += l + "\n";
    return all;
  }

  // A shard that said hello (and was answered) and reported its load.
  std::unique_ptr<LobbyTestClient> Register(const std::string& id, int capacity = 8) {
    auto c = std::make_unique<LobbyTestClient>(port_);
    jproto::ShardHelloOperate hello;
    hello.set_id(id);
    hello.set_advertise("127.0.0.1:9");
    hello.set_capacity(capacity);
    hello.set_build("test");
    hello.set_secret("the-secret");
    c->Send(jproto::SHARD_HELLO_OPERATE, hello);
    EXPECT_TRUE(c->RecvType(jproto::SHARD_HELLO_OPERATE));
    Report(*c);
    return c;
  }
  void Report(LobbyTestClient& c, int rooms = 0) {
    jproto::ShardLoadOperate load;
    load.set_rooms(rooms);
    c.Send(jproto::SHARD_LOAD_OPERATE, load);
    Barrier(c);
  }
  // Returns once the front has handled everything `c` sent before: a packet type it ignores
  // with one line, after them on the same link.
  void Barrier(LobbyTestClient& c) {
    const size_t before = LinesWith("packet type 50 ignored");
    c.WriteRaw(FrameCodec::Encode(50, ""));
    for (int i = 0; i < 5000 && LinesWith("packet type 50 ignored") == before; ++i)
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    ASSERT_GT(LinesWith("packet type 50 ignored"), before);
  }
  // The lobby asks for a room of `n`; the answer arrives later on the lobby context.
  std::shared_ptr<std::optional<jproto::JoinResponseOperate>> Open(int n) {
    auto answer = std::make_shared<std::optional<jproto::JoinResponseOperate>>();
    jproto::JoinRequestOperate req;
    for (int i = 0; i < n; ++i) req.add_playeruidlist(std::to_string(10 + i));
    On([&] { control_->OpenRoom(req, jproto::RoomInfoNotify(), [answer](const auto& r) { *answer = r; }); });
    return answer;
  }
  bool Answered(const std::shared_ptr<std::optional<jproto::JoinResponseOperate>>& a) {
    for (int i = 0; i < 2000; ++i) {
      bool done = false;
      On([&] { done = a->has_value(); });
      if (done) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return false;
  }
  // The shard's side of an open: the room description, then the slots; acknowledged as given.
  jproto::JoinResponseOperate TakeOpen(LobbyTestClient& shard, bool ack = true) {
    auto info = shard.RecvType(jproto::ROOM_INFO_NOTIFY);
    auto slots = shard.RecvType(jproto::JOIN_RESPONSE_OPERATE);
    EXPECT_TRUE(info && slots);
    if (!slots) return {};
    auto s = slots->As<jproto::JoinResponseOperate>();
    EXPECT_EQ(info->As<jproto::RoomInfoNotify>().roomuid(), s.datas(0).roomuid());
    if (ack) shard.Send(jproto::JOIN_RESPONSE_OPERATE, s);
    return s;
  }

  asio::io_context ctx_;
  asio::executor_work_guard<asio::io_context::executor_type> work_{ctx_.get_executor()};
  std::thread thread_;
  std::atomic<int64_t> now_{1'000'000};
  ServerConfig config_;
  RoomDirectory directory_{1};
  Events events_;
  std::unique_ptr<ShardControl> control_;
  uint16_t port_ = 0;
  std::mutex logLock_;
  std::vector<std::string> lines_;
  int listener_ = 0;
};

TEST_F(ShardControlTest, AWrongSecretGarbageOrAnythingBeforeTheHelloIsRefused) {
  struct Case {
    const char* name;
    std::function<void(LobbyTestClient&)> send;
    const char* line;
  } cases[] = {
      {"wrong secret",
       [](LobbyTestClient& c) {
         jproto::ShardHelloOperate h;
         h.set_id("x");
         h.set_advertise("127.0.0.1:9");
         h.set_capacity(1);
         h.set_secret("the-secreT");
         c.Send(jproto::SHARD_HELLO_OPERATE, h);
       },
       "wrong control secret"},
      {"garbage length", [](LobbyTestClient& c) { c.WriteRaw(LobbyTestClient::Length(-1) + "zz"); }, "bad frame"},
      {"undecodable hello",
       [](LobbyTestClient& c) { c.WriteRaw(FrameCodec::Encode(jproto::SHARD_HELLO_OPERATE, "\xff\xff")); },
       "the hello does not decode"},
      {"load before hello", [](LobbyTestClient& c) { c.Send(jproto::SHARD_LOAD_OPERATE, jproto::ShardLoadOperate()); },
       "before the hello"},
  };
  for (const auto& c : cases) {
    LobbyTestClient shard(port_);
    c.send(shard);
    EXPECT_TRUE(shard.WaitClosed()) << c.name;
    EXPECT_GT(LinesWith(c.line), 0u) << c.name;
  }
  On([&] { EXPECT_EQ(control_->LiveShards(), 0); });
  EXPECT_EQ(AllLines().find("the-secre"), std::string::npos) << "a secret in the log";
}

TEST_F(ShardControlTest, AShardThatSaysNoHelloIsClosed) {
  LobbyTestClient shard(port_);
  for (int i = 0; i < 1000 && LinesWith("open from") == 0; ++i)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  Advance(2999);
  EXPECT_TRUE(shard.Quiet(20));
  Advance(1);
  EXPECT_TRUE(shard.WaitClosed());
}

// A room placed, opened and reported on; then the shard goes silent for 3 s: lost, and its
// room ends without results.
TEST_F(ShardControlTest, ASilentShardIsLostWithItsRooms) {
  auto shard = Register("s1");
  auto answer = Open(2);
  auto slots = TakeOpen(*shard);
  ASSERT_TRUE(Answered(answer));
  ASSERT_EQ((*answer)->datas_size(), 2);
  const uint32_t uid = (*answer)->datas(0).roomuid();
  EXPECT_EQ(uid, 1u);
  EXPECT_NE((*answer)->datas(0).token(), 0);
  EXPECT_NE((*answer)->datas(0).token(), (*answer)->datas(1).token());
  EXPECT_EQ(directory_.Find(uid)->shardId, "s1");
  // Its reports reach the lobby.
  jproto::RoomInfoUptOperate admitted;
  admitted.set_roomuid(uid);
  admitted.set_playeridx(1);
  shard->Send(jproto::ROOM_INFO_UPT_OPERATE, admitted);
  jproto::ShardFramesOperate frames;
  frames.add_roomuid(uid);
  frames.add_framessent(42);
  shard->Send(jproto::SHARD_FRAMES_OPERATE, frames);
  Barrier(*shard);
  On([&] {
    EXPECT_EQ(events_.admitted, (std::vector<std::pair<uint32_t, int32_t>>{{uid, 1}}));
    EXPECT_EQ(events_.frames, (std::vector<std::pair<uint32_t, int32_t>>{{uid, 42}}));
  });
  Advance(2999);
  On([&] { EXPECT_TRUE(events_.timedOut.empty()); });
  Advance(1);
  EXPECT_TRUE(shard->WaitClosed());
  On([&] { EXPECT_EQ(events_.timedOut, std::vector<uint32_t>{uid}); });
  EXPECT_FALSE(directory_.Find(uid));
  EXPECT_GT(LinesWith("shard s1 lost (silent for 3000 ms): 1 rooms end without results"), 0u);
}

// A shard may speak only of its own rooms.
TEST_F(ShardControlTest, AReportOnAnotherShardsRoomIsIgnored) {
  auto a = Register("a");
  auto answer = Open(1);
  TakeOpen(*a);
  ASSERT_TRUE(Answered(answer));
  const uint32_t uid = (*answer)->datas(0).roomuid();
  auto b = Register("b");
  jproto::RelayTimeOutOperate op;
  op.set_roomuid(uid);
  b->Send(jproto::RELAY_TIME_OUT_OPERATE, op);
  Barrier(*b);
  On([&] { EXPECT_TRUE(events_.timedOut.empty()); });
  EXPECT_TRUE(directory_.Find(uid));
  a->Send(jproto::RELAY_TIME_OUT_OPERATE, op);
  Barrier(*a);
  On([&] { EXPECT_EQ(events_.timedOut, std::vector<uint32_t>{uid}); });
}

// Every wait has a deadline: an open nobody acknowledges, and a room no shard can take.
TEST_F(ShardControlTest, UnansweredOpensAndRoomsWithoutAShardGetAnEmptyAnswer) {
  {
    auto shard = Register("slow");
    auto answer = Open(2);
    TakeOpen(*shard, false);
    Advance(1000);
    Report(*shard);
    Advance(1000);
    ASSERT_TRUE(Answered(answer));
    EXPECT_EQ((*answer)->datas_size(), 0);
    EXPECT_EQ(directory_.Size(), 0u);
  }
  Advance(5000);  // the slow shard is lost by now
  auto waiting = Open(2);
  Advance(1000);
  On([&] { EXPECT_FALSE(waiting->has_value()); });
  EXPECT_EQ(LinesWith("no shard can take a room"), 1u);
  // A shard that registers in time takes the waiting room.
  auto late = Register("late");
  Advance(200);
  TakeOpen(*late);
  ASSERT_TRUE(Answered(waiting));
  EXPECT_EQ((*waiting)->datas_size(), 2);
  // Without one, the room gets an empty answer after 30 s (its players wait again), logged once per 10 s.
  late.reset();
  Advance(3000);
  auto never = Open(1);
  for (int t = 0; t < 30; ++t) Advance(1000);
  ASSERT_TRUE(Answered(never));
  EXPECT_EQ((*never)->datas_size(), 0);
  EXPECT_LE(LinesWith("no shard can take a room"), 5u);
}

// Two rooms at once go to two empty shards: the front counts the rooms it placed, not only the
// shards' last reports.
TEST_F(ShardControlTest, RoomsPlacedAtOnceSpreadOverTheShards) {
  auto a = Register("a"), b = Register("b");
  auto r1 = Open(1), r2 = Open(1);
  for (auto* s : {a.get(), b.get()}) TakeOpen(*s);
  ASSERT_TRUE(Answered(r1) && Answered(r2));
  EXPECT_NE(directory_.Find((*r1)->datas(0).roomuid())->shardId, directory_.Find((*r2)->datas(0).roomuid())->shardId);
}

}  // namespace
