/*
 * Drives a running lobby over real sockets with malformed, unknown, premature and excess traffic,
 * and checks both what the client sees and which log lines were written. Settings go into `config`
 * before Start(), and LogLines exists by then too. Where a count depends on earlier packets, the
 * test first waits for a close or a login reply on that same connection.
 */
#include "net/wire/proto/HeartDataType.pb.h"
#include "net/wire/proto/chatDataType.pb.h"
#include "tests/server/LobbyFixture.h"

namespace {

using LobbyBadInput = LobbyFixture;

// Gives the serialized envelope without a length prefix. Callers put Length(e.size()) in front, so
// frame and envelope are well formed and only the message inside `data` can be at fault.
std::string Envelope(int32_t id, const std::string& data) {
  jproto::PktData p;
  p.set_id(id);
  p.set_data(data);
  return p.SerializeAsString();
}

// Each bad input closes only its own connection with one log line naming the reason; a
// logged-in bystander stays, and a new connection still logs in.
TEST_F(LobbyBadInput, EachClosesOnlyItsConnection) {
  LogLines log;
  Start();
  LobbyTestClient bystander(port);
  ASSERT_EQ(Login(bystander, "bystander", "pw"), jproto::AUTH_OK);

  jproto::LoginAuthRequest badUtf8;
  badUtf8.set_name("x");
  // The bytes are 0a 01 78: tag, length 1, 'x'. Index 2 is thus the name itself, and the length
  // stays true after the swap.
  std::string login = badUtf8.SerializeAsString();
  // Field 1's bytes replaced by an invalid UTF-8 sequence of the same length.
  login[2] = '\xff';
  std::string brokenMessage =
      "\x0a\x05"
      "ab";  // a field claiming 5 bytes, 2 present
  struct Case {
    const char* what;
    std::string bytes;
    const char* logHas;
  } cases[] = {
      {"L 0", LobbyTestClient::Length(0), "length 0 below 1"},
      {"L -1", LobbyTestClient::Length(-1), "length -1 below 1"},
      {"L 2^31-1", LobbyTestClient::Length(0x7fffffff), "above the cap"},
      {"L 65537", LobbyTestClient::Length(65537), "above the cap"},
      {"broken envelope", LobbyTestClient::Length(3) + "\x0a\xff\xff", "envelope of 3 bytes"},
      {"broken message",
       [&] {
         auto e = Envelope(jproto::LOGIN_AUTH_REQUEST, brokenMessage);
         return LobbyTestClient::Length(int32_t(e.size())) + e;
       }(),
       "LoginAuthRequest does not decode"},
      {"invalid UTF-8",
       [&] {
         auto e = Envelope(jproto::LOGIN_AUTH_REQUEST, login);
         return LobbyTestClient::Length(int32_t(e.size())) + e;
       }(),
       "LoginAuthRequest does not decode"},
      {"broken chat",
       [&] {
         // Field 2 claims 9 bytes and one follows. The literal is split because "\x09a" would be
         // read as a single hex escape.
         auto e = Envelope(jproto::CHAT_REQUEST,
                           "\x12\x09"
                           "a");
         return LobbyTestClient::Length(int32_t(e.size())) + e;
       }(),
       "ChatRequest does not decode"},
  };
  for (const auto& k : cases) {
    // Some texts serve two rows ("above the cap", for one), so each row checks for one more line
    // than before, not for a total of one.
    int before = log.Count(k.logHas);
    LobbyTestClient c(port);
    c.WriteRaw(k.bytes);
    EXPECT_TRUE(c.WaitClosed()) << k.what;
    EXPECT_EQ(log.Count(k.logHas), before + 1) << k.what;
  }
  LobbyTestClient fresh(port);
  EXPECT_EQ(Login(fresh, "fresh", "pw"), jproto::AUTH_OK);
  bystander.Send(jproto::HERAT_REQUEST, jproto::HeartRequest());
  EXPECT_TRUE(bystander.RecvType(jproto::HERAT_NOTIFY).has_value());
}

TEST_F(LobbyBadInput, UnknownTypesAreIgnoredAndLoggedOncePerType) {
  LogLines log;
  Start();
  LobbyTestClient c(port);
  for (int i = 0; i < 3; ++i) {
    c.Send(jproto::ROOM_INFO_NOTIFY, jproto::RoomInfoNotify());  // a server packet, not a request
    c.Send(777, jproto::HeartRequest());
  }
  // The login reply comes after the six packets sent on this connection, so both counts are final
  // when they are read.
  EXPECT_EQ(Login(c, "alice", "pw"), jproto::AUTH_OK);
  EXPECT_EQ(log.Count("packet type 10003 is no client request"), 1);
  EXPECT_EQ(log.Count("packet type 777 is no client request"), 1);
}

TEST_F(LobbyBadInput, HalfAPacketThenSilenceIsClosedWhenIdle) {
  config.lobby.loginDeadlineMs = 3600000;  // the idle limit alone
  Start();
  LobbyTestClient c(port);
  std::string frame = FrameCodec::Encode(jproto::HERAT_REQUEST, "");
  c.WriteRaw(frame.substr(0, 3));
  EXPECT_TRUE(c.Quiet(50));
  // 179000 + 1000 ms makes the 180 s idle limit; the login deadline, raised to an hour, cannot be
  // what closes the connection.
  Advance(179000);
  EXPECT_TRUE(c.Quiet(50)) << "still inside the idle time";
  Advance(1000);
  EXPECT_TRUE(c.WaitClosed());
}

TEST_F(LobbyBadInput, RequestsBeforeLoginAreIgnored) {
  LogLines log;
  Start();
  LobbyTestClient c(port);
  c.Send(jproto::JOIN_ROOM_RQUEST, jproto::JoinRoomRequest());
  jproto::ChatRequest chat;
  chat.set_chattype(0);
  chat.set_msg("hi");
  c.Send(jproto::CHAT_REQUEST, chat);
  EXPECT_EQ(Login(c, "alice", "pw"), jproto::AUTH_OK);
  EXPECT_EQ(log.Count("join before login ignored"), 1);
  EXPECT_EQ(log.Count("chat before login ignored"), 1);
  EXPECT_EQ(Stats().queued, 0);
}

TEST_F(LobbyBadInput, PerAddressLimitClosesAtOnce) {
  config.lobby.maxPerAddress = 2;
  LogLines log;
  Start();
  LobbyTestClient a(port), b(port);
  ASSERT_EQ(Login(a, "a", "pw"), jproto::AUTH_OK);
  // `a` and `b` fill the limit of two, although `b` never logs in. `c` is closed without having
  // sent a byte.
  LobbyTestClient c(port);
  EXPECT_TRUE(c.WaitClosed());
  LobbyTestClient other(port, "127.0.0.2");
  EXPECT_EQ(Login(other, "other", "pw"), jproto::AUTH_OK);
  EXPECT_EQ(log.Count("refused 127.0.0.1: address limit"), 1);
}

}  // namespace
