// The message bus: keys, listener shapes and identity, snapshot delivery, the log line.
#include <stdexcept>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bus/JMsg.h"

struct PlayerBoxData;  // only its pointer travels

namespace {

// Events private to these tests, so that listeners left by one test never meet another.
enum class TestEvent { ALPHA, BETA, GAMMA, DELTA, EPSILON, ZETA };
std::string_view EnumName(TestEvent v) {
  static constexpr std::string_view names[] = {"T_ALPHA", "T_BETA", "T_GAMMA", "T_DELTA", "T_EPSILON", "T_ZETA"};
  auto i = static_cast<size_t>(v);
  return i < std::size(names) ? names[i] : std::string_view{};
}
// An enum with a member named like one of GameEvent's: the enum type is not part of the key.
enum class OtherScore { SCORE };
std::string_view EnumName(OtherScore) { return "SCORE"; }
// An enum with no EnumName at all.
enum class Nameless : uint8_t { A = 7 };
// An enum whose EnumName makes its text on the fly, longer than a string keeps inline.
enum class Spelled { LONG };
std::string EnumName(Spelled) { return "SPELLED_LONG_NAME_BEYOND_THE_INLINE_BUFFER"; }

// Counts its calls; every instance is a separate listener owner.
struct Counter {
  int none = 0;
  int ints = 0;
  int pairs = 0;
  int lastInt = 0;
  void OnNone() { ++none; }
  void OnInt(int v) {
    ++ints;
    lastInt = v;
  }
  void OnPair(int, const std::string&) { ++pairs; }
  void OnBool(bool) { ++ints; }
};

int gFreeCalls = 0;
void FreeFn() { ++gFreeCalls; }
int gPktCalls = 0;
void PktFn(const JMsg::Bytes&) { ++gPktCalls; }

JMsg& bus() { return JMsg::instance(); }

TEST(JMsgShapes, ListenersOfOtherShapesUnderTheSameKeyAreNotCalled) {
  Counter c;
  bus().ListenMsg(SOCKET_EVENT::CONNECT_RESULT, &c, &Counter::OnNone);
  bus().ListenMsg(SOCKET_EVENT::CONNECT_RESULT, &c, &Counter::OnBool);

  bus().SendMsg(SOCKET_EVENT::CONNECT_RESULT);
  EXPECT_EQ(c.none, 1);
  EXPECT_EQ(c.ints, 0);

  bus().SendMsg(SOCKET_EVENT::CONNECT_RESULT, true);
  EXPECT_EQ(c.none, 1);
  EXPECT_EQ(c.ints, 1);

  bus().RemoveMsg(SOCKET_EVENT::CONNECT_RESULT, &c, &Counter::OnNone);
  bus().RemoveMsg(SOCKET_EVENT::CONNECT_RESULT, &c, &Counter::OnBool);
}

TEST(JMsgShapes, ArgumentTypesMatchExactly) {
  Counter c;
  bus().ListenMsg(TestEvent::ALPHA, &c, &Counter::OnInt);
  bus().ListenMsg(TestEvent::ALPHA, &c, &Counter::OnPair);

  bus().SendMsg(TestEvent::ALPHA, 5L);      // long, not int
  bus().SendMsg(TestEvent::ALPHA, 5u);      // unsigned, not int
  bus().SendMsg(TestEvent::ALPHA, 1, "x");  // const char*, not std::string
  EXPECT_EQ(c.ints, 0);
  EXPECT_EQ(c.pairs, 0);

  bus().SendMsg(TestEvent::ALPHA, 5);
  bus().SendMsg(TestEvent::ALPHA, 1, std::string("x"));
  EXPECT_EQ(c.ints, 1);
  EXPECT_EQ(c.lastInt, 5);
  EXPECT_EQ(c.pairs, 1);

  bus().RemoveMsg(TestEvent::ALPHA, &c, &Counter::OnInt);
  bus().RemoveMsg(TestEvent::ALPHA, &c, &Counter::OnPair);
}

TEST(JMsgIdentity, EqualListenersAreRegisteredOnce) {
  Counter a, b;
  int lambdaCalls = 0;
  int token = 0;
  gFreeCalls = 0;
  for (int i = 0; i < 2; ++i) {
    bus().ListenMsg(TestEvent::BETA, &a, &Counter::OnNone);
    bus().ListenMsg(TestEvent::BETA, &FreeFn);
    bus().ListenMsg(TestEvent::BETA, MsgToken(&token), [&] { ++lambdaCalls; });
  }
  bus().ListenMsg(TestEvent::BETA, &b, &Counter::OnNone);  // same function, other owner

  bus().SendMsg(TestEvent::BETA);
  EXPECT_EQ(a.none, 1);
  EXPECT_EQ(b.none, 1);
  EXPECT_EQ(gFreeCalls, 1);
  EXPECT_EQ(lambdaCalls, 1);

  // Removing one owner's listener leaves the other owner's.
  bus().RemoveMsg(TestEvent::BETA, &a, &Counter::OnNone);
  bus().RemoveMsg(TestEvent::BETA, &FreeFn);
  bus().RemoveMsg(TestEvent::BETA, MsgToken(&token));
  bus().RemoveMsg(TestEvent::BETA, MsgToken(&token));  // not registered any more: no effect
  bus().SendMsg(TestEvent::BETA);
  EXPECT_EQ(a.none, 1);
  EXPECT_EQ(b.none, 2);
  EXPECT_EQ(gFreeCalls, 1);
  EXPECT_EQ(lambdaCalls, 1);
  bus().RemoveMsg(TestEvent::BETA, &b, &Counter::OnNone);
}

TEST(JMsgIdentity, RawPacketCallbacksHaveNoDuplicateCheck) {
  const auto type = PKT_TYPE::KickOutNotify;
  gPktCalls = 0;
  bus().ListenPktMsg(type, &PktFn);
  bus().ListenPktMsg(type, &PktFn);
  JMsg::Bytes seen;
  int token = 0;
  bus().ListenPktMsg(type, MsgToken(&token), [&](const JMsg::Bytes& d) { seen = d; });

  bus().SendPktMsg(type, {1, 2, 3});
  EXPECT_EQ(gPktCalls, 2);
  EXPECT_EQ(seen, (JMsg::Bytes{1, 2, 3}));

  bus().RemovePktMsg(type, &PktFn);  // removes the first of the two
  bus().SendPktMsg(type, {});
  EXPECT_EQ(gPktCalls, 3);

  bus().RemovePktMsg(type, &PktFn);
  bus().RemovePktMsg(type, MsgToken(&token));
  bus().SendPktMsg(type, {});
  EXPECT_EQ(gPktCalls, 3);
}

// A listener that edits the bus while it is being called.
struct SelfEditing {
  int calls = 0;
  Counter added;
  void RemoveSelf() {
    ++calls;
    JMsg::instance().RemoveMsg(TestEvent::GAMMA, this, &SelfEditing::RemoveSelf);
  }
  void AddOther() {
    ++calls;
    JMsg::instance().ListenMsg(TestEvent::DELTA, &added, &Counter::OnNone);
  }
};

TEST(JMsgSnapshot, ChangesDuringDeliveryTakeEffectFromTheNextSend) {
  SelfEditing s;
  bus().ListenMsg(TestEvent::GAMMA, &s, &SelfEditing::RemoveSelf);
  bus().SendMsg(TestEvent::GAMMA);
  bus().SendMsg(TestEvent::GAMMA);
  EXPECT_EQ(s.calls, 1);

  SelfEditing t;
  bus().ListenMsg(TestEvent::DELTA, &t, &SelfEditing::AddOther);
  bus().SendMsg(TestEvent::DELTA);
  EXPECT_EQ(t.added.none, 0);
  bus().SendMsg(TestEvent::DELTA);
  EXPECT_EQ(t.added.none, 1);
  bus().RemoveMsg(TestEvent::DELTA, &t, &SelfEditing::AddOther);
  bus().RemoveMsg(TestEvent::DELTA, &t.added, &Counter::OnNone);
}

TEST(JMsgSnapshot, RawPacketListenersEditingTheTableDuringDeliveryTakeEffectNextPacket) {
  // The lobby's packet listeners add and remove themselves while a packet is being handed
  // out (a wait that ends on its packet, a view closed by it).
  const auto type = PKT_TYPE::ChatNotify;
  int tokenSelf = 0, tokenAdded = 0, tokenLast = 0;
  int self = 0, added = 0, last = 0;
  bus().ListenPktMsg(type, MsgToken(&tokenSelf), [&](const JMsg::Bytes&) {
    ++self;
    JMsg::instance().RemovePktMsg(type, MsgToken(&tokenSelf));
    JMsg::instance().ListenPktMsg(type, MsgToken(&tokenAdded), [&](const JMsg::Bytes&) { ++added; });
  });
  bus().ListenPktMsg(type, MsgToken(&tokenLast), [&](const JMsg::Bytes&) { ++last; });

  bus().SendPktMsg(type, {1});
  EXPECT_EQ(self, 1);
  EXPECT_EQ(added, 0);
  EXPECT_EQ(last, 1);  // still called: the list was copied before the first listener ran

  bus().SendPktMsg(type, {2});
  EXPECT_EQ(self, 1);
  EXPECT_EQ(added, 1);
  EXPECT_EQ(last, 2);
  bus().RemovePktMsg(type, MsgToken(&tokenAdded));
  bus().RemovePktMsg(type, MsgToken(&tokenLast));
}

TEST(JMsgSnapshot, AFailingListenerStopsTheRestOfTheDelivery) {
  int token1 = 0, token2 = 0;
  int after = 0;
  bus().ListenMsg(TestEvent::EPSILON, MsgToken(&token1), [] { throw std::runtime_error("boom"); });
  bus().ListenMsg(TestEvent::EPSILON, MsgToken(&token2), [&] { ++after; });
  EXPECT_THROW(bus().SendMsg(TestEvent::EPSILON), std::runtime_error);
  EXPECT_EQ(after, 0);
  bus().RemoveMsg(TestEvent::EPSILON, MsgToken(&token1));
  bus().RemoveMsg(TestEvent::EPSILON, MsgToken(&token2));
}

TEST(JMsgKeys, KeyIsTheMemberNameOrTheDecimalValue) {
  struct Row {
    std::string key;
    std::function<void(MsgToken, std::function<void()>)> listen;
    std::function<void()> send;
  };
  int calls = 0;
  const std::vector<Row> rows = {
      {"12345", [](MsgToken t, auto f) { JMsg::instance().ListenMsg(static_cast<PKT_TYPE>(12345), t, f); },
       [] { JMsg::instance().SendMsg(static_cast<PKT_TYPE>(12345)); }},
      {"-3", [](MsgToken t, auto f) { JMsg::instance().ListenMsg(static_cast<PKT_TYPE>(-3), t, f); },
       [] { JMsg::instance().SendMsg(static_cast<PKT_TYPE>(-3)); }},
      {"7", [](MsgToken t, auto f) { JMsg::instance().ListenMsg(Nameless::A, t, f); },
       [] { JMsg::instance().SendMsg(Nameless::A); }},
      {"LoginResultNotify", [](MsgToken t, auto f) { JMsg::instance().ListenMsg(PKT_TYPE::LoginResultNotify, t, f); },
       [] { JMsg::instance().SendMsg(PKT_TYPE::LoginResultNotify); }},
      {"SPELLED_LONG_NAME_BEYOND_THE_INLINE_BUFFER",
       [](MsgToken t, auto f) { JMsg::instance().ListenMsg(Spelled::LONG, t, f); },
       [] { JMsg::instance().SendMsg(Spelled::LONG); }},
  };
  for (const Row& row : rows) {
    SCOPED_TRACE(row.key);
    calls = 0;
    row.listen(MsgToken(&calls), [&] { ++calls; });
    EXPECT_TRUE(bus().HasKey(row.key));
    row.send();
    EXPECT_EQ(calls, 1);
  }
  JMsg::instance().RemoveMsg(static_cast<PKT_TYPE>(12345), MsgToken(&calls));
  JMsg::instance().RemoveMsg(static_cast<PKT_TYPE>(-3), MsgToken(&calls));
  JMsg::instance().RemoveMsg(Nameless::A, MsgToken(&calls));
  JMsg::instance().RemoveMsg(PKT_TYPE::LoginResultNotify, MsgToken(&calls));
  JMsg::instance().RemoveMsg(Spelled::LONG, MsgToken(&calls));
  EXPECT_TRUE(bus().HasKey("12345"));  // lists stay once created
}

TEST(JMsgKeys, KeysAreCaseSensitiveAndIgnoreTheEnumType) {
  Counter chat, score;
  bus().ListenMsg(ChatEvent::CHAT_NOTIFY, &chat, &Counter::OnNone);
  bus().ListenMsg(GameEvent::SCORE, &score, &Counter::OnNone);

  bus().SendMsg(PKT_TYPE::ChatNotify);  // "ChatNotify" is not "CHAT_NOTIFY"
  bus().SendMsg(OtherScore::SCORE);     // the same text as GameEvent::SCORE
  EXPECT_EQ(chat.none, 0);
  EXPECT_EQ(score.none, 1);

  bus().RemoveMsg(ChatEvent::CHAT_NOTIFY, &chat, &Counter::OnNone);
  bus().RemoveMsg(GameEvent::SCORE, &score, &Counter::OnNone);
}

TEST(JMsgLog, OnlyTheOneArgumentSendWritesTheSendLine) {
  std::vector<std::string> lines;
  std::mutex linesLock;
  int handle = Log::AddListener([&](const std::string& line) {
    std::lock_guard<std::mutex> guard(linesLock);
    lines.push_back(line);
  });
  Log::SetEcho(false);
  bus().SendMsg(TestEvent::ZETA, static_cast<PlayerBoxData*>(nullptr));  // nobody listens: still logged
  bus().SendMsg(TestEvent::ZETA, 3);
  bus().SendMsg(TestEvent::ZETA);
  bus().SendMsg(TestEvent::ZETA, 1, 2);
  Log::SetEcho(true);
  Log::RemoveListener(handle);

  std::lock_guard<std::mutex> guard(linesLock);
  EXPECT_EQ(lines, (std::vector<std::string>{"[SNED_MSG]PlayerBoxData* T_ZETA", "[SNED_MSG]int T_ZETA"}));
}

}  // namespace
