// The lobby network component on a headless engine: what a second connect does to the first,
// requests from several threads at once, a connection replaced by its own packet handler,
// and the password kept out of every log.
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "engine/scene/Object.h"
#include "net/ConnectFailure.h"
#include "net/NetMgr.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/chatDataType.pb.h"
#include "tests/net/NetFixture.h"
#include "tests/support/TempDir.h"
#include "tests/support/TestLobbyServer.h"
#include "tests/support/UnansweredPort.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Each test runs a real NetMgr against a local test server and judges it by what reaches the bus.
// Connect outcomes are collected in `results` and lost-session events are counted in `errors`,
// both only while frames are pumped, so a test first waits for a state and then checks it. The
// connection's own threads run outside the frame loop, which is why some tests also count threads
// or wait for I/O steps.
class NetMgrTest : public NetFixture {
 protected:
  void SetUp() override {
    // The base set-up comes first because it builds the engine that the object and its component
    // are then created on.
    NetFixture::SetUp();
    root = Object::Create("_GameMain");
    net = root->AddComponent<NetMgr>();
    JMsg::instance().ListenMsg(SOCKET_EVENT::CONNECT_RESULT, MsgToken(this),
                               [this](bool ok) { results.push_back(ok); });
    JMsg::instance().ListenMsg(SOCKET_EVENT::ERROR, MsgToken(this), [this] { ++errors; });
  }
  void TearDown() override {
    // The callbacks capture this fixture while the bus is a process-wide singleton, so they have
    // to go before the fixture does. Removing them ahead of the base tear-down also keeps anything
    // announced while the engine is destroyed out of the counts.
    JMsg::instance().RemoveMsg(SOCKET_EVENT::CONNECT_RESULT, MsgToken(this));
    JMsg::instance().RemoveMsg(SOCKET_EVENT::ERROR, MsgToken(this));
    NetFixture::TearDown();
  }

  // Lets queued outcomes and failures come in for a while.
  void Settle(int ms = 700) {
    // Used before checks that something did not happen: a stray outcome or error gets about 700 ms
    // of pumped frames to show up. PumpUntil stops at kLimit, so a value above 10000 would not
    // wait any longer.
    auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    PumpUntil([&] { return std::chrono::steady_clock::now() > until; });
  }

  Object* root = nullptr;
  NetMgr* net = nullptr;
  std::vector<bool> results;
  int errors = 0;
};

TEST_F(NetMgrTest, ConnWhileConnectingDropsTheFirstAttemptSilently) {
  TestLobbyServer server;
  UnansweredPort pending;
  net->Conn("127.0.0.1", pending.port);  // still connecting when the next one comes
  // No frames are pumped here, so this gives the attempt real time to get under way without
  // delivering any outcome.
  std::this_thread::sleep_for(std::chrono::milliseconds(100));
  ASSERT_EQ(net->connector()->state(), JConnecter::State::Connecting);
  net->Conn("127.0.0.1", server.Port());
  ASSERT_TRUE(PumpUntil([&] { return !results.empty(); }));
  Settle();
  // Exactly one entry: an outcome reported for the dropped attempt would add a second one.
  EXPECT_EQ(results, std::vector<bool>{true});
  EXPECT_EQ(errors, 0);
  EXPECT_TRUE(net->IsConnected());
  // The live connection's two threads, and none of the dropped attempt's.
  EXPECT_TRUE(PumpUntil([&] { return ExtraThreads() == 2; }, std::chrono::milliseconds(3000))) << ExtraThreads();
}

TEST_F(NetMgrTest, ConnWhileConnectedTearsTheOldConnectionDownFirst) {
  TestLobbyServer server;
  net->Conn("127.0.0.1", server.Port());
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 1; }));
  net->Conn("127.0.0.1", server.Port());
  // Unlike an attempt dropped while still connecting, an established connection that is replaced
  // does raise ERROR, once. The wait therefore needs both the second outcome and that event.
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 2 && errors == 1; }));
  Settle();
  EXPECT_EQ(results, (std::vector<bool>{true, true}));
  EXPECT_EQ(errors, 1);
  // Index 0 is the first connection the server accepted, the one being replaced.
  EXPECT_TRUE(server.WaitForClientClose(0));
  EXPECT_TRUE(net->IsConnected());
  EXPECT_EQ(ExtraThreads(), 2) << "the old connection's threads have ended";
}

TEST_F(NetMgrTest, RefusedConnectSaysWhatWasTriedAndWhyBeforeTheOutcomeAndIsNoLostSession) {
  std::vector<std::string> order;
  ConnectFailure failure;
  // The address of `order` serves as a token distinct from the fixture's, so both sets of
  // listeners stay registered and `results` still fills.
  JMsg::instance().ListenMsg(SOCKET_EVENT::CONNECT_RESULT, MsgToken(&order), [&](bool) { order.push_back("result"); });
  JMsg::instance().ListenMsg(SOCKET_EVENT::ERROR, MsgToken(&order), [&] { order.push_back("error"); });
  JMsg::instance().ListenMsg(SOCKET_EVENT::CONNECT_FAIL, MsgToken(&order), [&](const ConnectFailure& f) {
    failure = f;
    order.push_back("fail");
  });
  const int port = TestLobbyServer::ClosedPort();
  net->Conn("127.0.0.1", port);
  ASSERT_TRUE(PumpUntil([&] { return !results.empty(); }));
  // The comparison covers the whole list, so it also proves that no "error" was announced: a
  // session that never began cannot be lost.
  EXPECT_EQ(order, (std::vector<std::string>{"fail", "result"}));
  EXPECT_EQ(failure.key, "ConnectErr");
  EXPECT_EQ(failure.target, "127.0.0.1:" + std::to_string(port));
  EXPECT_FALSE(failure.why.empty());
  EXPECT_EQ(results, std::vector<bool>{false});
  EXPECT_TRUE(Logged("connected:false"));
  // These callbacks refer to local variables and must be removed before the test returns.
  JMsg::instance().RemoveMsg(SOCKET_EVENT::CONNECT_RESULT, MsgToken(&order));
  JMsg::instance().RemoveMsg(SOCKET_EVENT::ERROR, MsgToken(&order));
  JMsg::instance().RemoveMsg(SOCKET_EVENT::CONNECT_FAIL, MsgToken(&order));
}

TEST_F(NetMgrTest, SendFromSeveralThreadsKeepsEveryPacketWholeAndInOrder) {
  TestLobbyServer server;
  net->Conn("127.0.0.1", server.Port());
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 1; }));

  constexpr int kThreads = 4;
  constexpr int kEach = 50;
  std::vector<std::thread> senders;
  for (int t = 0; t < kThreads; ++t) {
    senders.emplace_back([this, t] {
      for (int i = 0; i < kEach; ++i) {
        jproto::ChatRequest chat;
        // The chat type carries the sender's number, so the receiving side can tell which thread a
        // packet came from.
        chat.set_chattype(t);
        // Text and length both depend on the sender: packet 5 of thread 2 is "5" followed by 174
        // letters. Bytes of two packets mixed together would fail to parse or to compare.
        chat.set_msg(std::to_string(i) + std::string(100 + 37 * t, 'm'));
        net->Send(PKT_TYPE::ChatRequest, chat);
      }
    });
  }
  for (auto& s : senders) s.join();
  // A heartbeat may or may not go first, as the first step finds the queue empty or not.
  ASSERT_TRUE(server.WaitForPackets(0, kThreads * kEach));

  // Holds the index expected next from each sender. Order is promised only within one thread;
  // packets of different threads may interleave freely.
  std::vector<int> next(kThreads, 0);
  int chats = 0;
  for (const auto& p : server.Packets(0)) {
    if (p.id() != static_cast<int32_t>(PKT_TYPE::ChatRequest)) continue;
    jproto::ChatRequest chat;
    ASSERT_TRUE(chat.ParseFromString(p.data()));
    int t = chat.chattype();
    // Checked before `t` is used as an index into `next`.
    ASSERT_TRUE(t >= 0 && t < kThreads);
    EXPECT_EQ(chat.msg(), std::to_string(next[t]) + std::string(100 + 37 * t, 'm'));
    ++next[t];
    ++chats;
  }
  EXPECT_EQ(chats, kThreads * kEach);
}

TEST_F(NetMgrTest, AHandlerMayReplaceTheConnectionItsPacketCameOn) {
  TestLobbyServer server;
  net->Conn("127.0.0.1", server.Port());
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 1; }));
  // The client can see its connect succeed before the server has accepted it, and the write to
  // connection 0 below needs it accepted.
  ASSERT_TRUE(server.WaitForConnections(1));

  int kicks = 0;
  int chats = 0;
  JMsg::instance().ListenPktMsg(PKT_TYPE::KickOutNotify, MsgToken(&kicks), [&](const JMsg::Bytes&) {
    ++kicks;
    // Replaces the connection from inside the delivery of one of its own packets.
    net->Conn("127.0.0.1", server.Port());
  });
  JMsg::instance().ListenPktMsg(PKT_TYPE::ChatNotify, MsgToken(&kicks), [&](const JMsg::Bytes&) { ++chats; });
  Bytes both = TestLobbyServer::Frame(static_cast<int32_t>(PKT_TYPE::KickOutNotify), "");
  Bytes chat = TestLobbyServer::Frame(static_cast<int32_t>(PKT_TYPE::ChatNotify), "x");
  // Joined into one buffer so that a single write carries the kick-out and, right behind it, the
  // chat.
  both.insert(both.end(), chat.begin(), chat.end());
  // Both packets reach the queue before the frame that delivers them.
  server.Write(0, both);
  // WaitSteps sleeps without running frames, so the packets are read by the I/O thread but not yet
  // delivered.
  ASSERT_TRUE(WaitSteps(*net->connector(), 3));
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 2; }));
  // Gives the leftover chat packet time to be delivered, should it still be queued.
  Settle();
  EXPECT_EQ(kicks, 1);
  EXPECT_EQ(chats, 0) << "what is left of the replaced connection goes unread";
  EXPECT_TRUE(net->IsConnected());
  EXPECT_EQ(server.Connections(), 2);
  JMsg::instance().RemovePktMsg(PKT_TYPE::KickOutNotify, MsgToken(&kicks));
  JMsg::instance().RemovePktMsg(PKT_TYPE::ChatNotify, MsgToken(&kicks));
}

TEST_F(NetMgrTest, SendWithoutAConnectionIsDroppedWithOneLine) {
  jproto::ChatRequest chat;
  net->Send(PKT_TYPE::ChatRequest, chat);
  EXPECT_TRUE(Logged("Send pkg:ChatRequest dropped: no lobby connection"));
}

TEST_F(NetMgrTest, ThePasswordReachesTheServerButNoLogInAnyForm) {
  TempDir dir;
  ASSERT_TRUE(Log::OpenFile(dir.path));

  TestLobbyServer server;
  net->Conn("127.0.0.1", server.Port());
  ASSERT_TRUE(PumpUntil([&] { return results.size() == 1; }));

  const std::string pwd = "s3cr3t-Passw0rd";
  jproto::LoginAuthRequest login;
  login.set_name("alice");
  login.set_pwd(pwd);
  net->Send(PKT_TYPE::LoginAuthRequest, login);
  jproto::CreateUserRequest create;
  create.set_name("alice");
  create.set_pwd(pwd);
  net->Send(PKT_TYPE::CreateUserRequest, create);
  ASSERT_TRUE(server.WaitForPackets(0, 2));
  // The path is taken while the log is open, and the file is read only after it is closed.
  std::filesystem::path file = Log::FilePath();
  Log::CloseFile();

  // The server gets it as typed, and the login request carries no version field.
  std::string body;
  for (const auto& p : server.Packets(0)) {
    if (p.id() == static_cast<int32_t>(PKT_TYPE::LoginAuthRequest)) body = p.data();
  }
  jproto::LoginAuthRequest got;
  ASSERT_TRUE(got.ParseFromString(body));
  EXPECT_EQ(got.pwd(), pwd);
  // 0x1a is the tag of field 3 as a string (3 << 3 | 2). Neither the two other tags, the lengths 5
  // and 15 nor the texts contain that byte, so a plain search is enough. A 26-character name or
  // password would break this.
  EXPECT_EQ(body.find('\x1a'), std::string::npos);

  std::ifstream in(file);
  std::stringstream text;
  text << in.rdbuf();
  std::string all = text.str();
  // The file and the lines seen by the listener are searched together.
  for (const auto& line : Lines()) all += line + "\n";
  EXPECT_NE(all.find("Send pkg:LoginAuthRequest name: \"alice\" pwd: \"***\""), std::string::npos) << all;
  EXPECT_NE(all.find("Send pkg:CreateUserRequest name: \"alice\" pwd: \"***\""), std::string::npos) << all;

  std::string hex;
  for (unsigned char ch : pwd) hex += fmt::format("{:02x}", ch);
  std::string hexUpper;
  for (unsigned char ch : pwd) hexUpper += fmt::format("{:02X}", ch);
  static const char* b64 = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
  std::string base64;
  // Encodes whole groups of three bytes. The 15-character password gives 20 characters with no
  // padding; a leftover byte or two would be ignored.
  for (size_t i = 0; i + 2 < pwd.size(); i += 3) {
    // For example "abc" packs to 0x616263, and the shifts 18, 12, 6 and 0 give 24, 22, 9 and 35,
    // which is "YWJj".
    uint32_t v = (uint8_t(pwd[i]) << 16) | (uint8_t(pwd[i + 1]) << 8) | uint8_t(pwd[i + 2]);
    for (int k = 3; k >= 0; --k) base64 += b64[(v >> (6 * k)) & 63];
  }
  // The first 12 base64 characters stand for the first 9 bytes, so a log line holding only the
  // start of the encoded password is found too.
  for (const std::string& form : {pwd, hex, hexUpper, base64.substr(0, 12)}) {
    EXPECT_EQ(all.find(form), std::string::npos) << "found " << form;
  }
}

}  // namespace
