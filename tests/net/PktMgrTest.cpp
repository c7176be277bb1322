// The packet handler registry on the bus: each handled type announced twice, message first,
// and a body that does not decode announced not at all.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "bus/BusEvents.h"
#include "bus/JMsg.h"
#include "net/PktMgr.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/HeartDataType.pb.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "net/wire/proto/UserDataType.pb.h"
#include "net/wire/proto/chatDataType.pb.h"

namespace {

// Feeds packet bodies to the bus and records in `seen` what comes out, in order. Init's handlers
// decode a body and announce it under its packet type; Watch listens for both announcements, and
// Unwatch must follow before the fixture goes, as the bus outlives it. Delivery happens inside
// SendPktMsg, so results are checked right after the call, without frames or threads.
class PktMgrTest : public ::testing::Test {
 public:
  // Init registers on the process-wide bus, so it runs once for the whole suite, as the
  // root runs it once per process.
  static void SetUpTestSuite() {
    // The local static keeps Init to one run even when the suite is set up again in the same
    // process, as with repeated test runs.
    static bool done = [] {
      Log::SetEcho(false);
      PktMgr::instance().Init();
      return true;
    }();
    (void)done;
  }

  // Registers two listeners on one type that differ in what they accept: the decoded message T,
  // and the PKT_EVENT that follows it. They use two tokens, the addresses of the fixture and of
  // `seen`, so that each can be removed on its own.
  template <class T>
  void Watch(PKT_TYPE type) {
    JMsg::instance().ListenMsg(type, MsgToken(this), [this](const T&) { seen.push_back("msg"); });
    JMsg::instance().ListenMsg(type, MsgToken(&seen),
                               [this](PKT_EVENT e) { seen.push_back(e == PKT_EVENT::HANDLED ? "handled" : "other"); });
  }
  void Unwatch(PKT_TYPE type) {
    JMsg::instance().RemoveMsg(type, MsgToken(this));
    JMsg::instance().RemoveMsg(type, MsgToken(&seen));
  }
  // Serializes the message alone, with no envelope or length, which is the form SendPktMsg takes.
  static JMsg::Bytes Body(const google::protobuf::Message& m) {
    std::string s = m.SerializeAsString();
    return JMsg::Bytes(s.begin(), s.end());
  }

  std::vector<std::string> seen;
};

TEST_F(PktMgrTest, EveryHandledTypeAnnouncesItsMessageThenHandled) {
  jproto::LoginResultNotify login;
  login.set_result(jproto::AUTH_FAIL);
  jproto::ChatNotify chat;
  chat.set_msg("hi");
  jproto::UserDataNotify user;
  user.set_name("bob");
  user.set_score(7);
  jproto::RoomInfoNotify room;
  room.set_matchtimemax(120);
  jproto::JoinRoomNotify join;
  // A negative int32 takes ten bytes as a varint, so this row covers the longest encoding of that
  // type.
  join.set_token(-7);
  jproto::BattleEndNotify end;
  end.add_resultlist()->set_score(3);

  struct Row {
    PKT_TYPE type;
    JMsg::Bytes body;
    // Hides the message type behind one signature, so that rows for different messages fit in one
    // vector.
    std::function<void(PktMgrTest*)> watch;
  };
  // The first argument only passes its type; its value is never used.
  auto w = [](auto tag, PKT_TYPE type) {
    using T = decltype(tag);
    return [type](PktMgrTest* t) { t->template Watch<T>(type); };
  };
  std::vector<Row> rows = {
      {PKT_TYPE::BattleEndNotify, Body(end), w(jproto::BattleEndNotify{}, PKT_TYPE::BattleEndNotify)},
      {PKT_TYPE::ChatNotify, Body(chat), w(jproto::ChatNotify{}, PKT_TYPE::ChatNotify)},
      // Decoded and announced although nobody in the game listens.
      {PKT_TYPE::HeratNotify, {}, w(jproto::HeartNotify{}, PKT_TYPE::HeratNotify)},
      {PKT_TYPE::JoinRoomNotify, Body(join), w(jproto::JoinRoomNotify{}, PKT_TYPE::JoinRoomNotify)},
      {PKT_TYPE::KickOutNotify, {}, w(jproto::KickOutNotify{}, PKT_TYPE::KickOutNotify)},
      {PKT_TYPE::LoginResultNotify, Body(login), w(jproto::LoginResultNotify{}, PKT_TYPE::LoginResultNotify)},
      {PKT_TYPE::RoomInfoNotify, Body(room), w(jproto::RoomInfoNotify{}, PKT_TYPE::RoomInfoNotify)},
      {PKT_TYPE::UserDataNotify, Body(user), w(jproto::UserDataNotify{}, PKT_TYPE::UserDataNotify)},
  };
  for (auto& row : rows) {
    // Entries of the previous row would otherwise fail the comparison below.
    seen.clear();
    row.watch(this);
    JMsg::instance().SendPktMsg(row.type, row.body);
    // Comparing the whole list checks the order and also that nothing is announced twice.
    EXPECT_EQ(seen, (std::vector<std::string>{"msg", "handled"})) << EnumName(row.type);
    Unwatch(row.type);
  }
}

TEST_F(PktMgrTest, TheDecodedMessageIsWhatWasSent) {
  jproto::LoginResultNotify got;
  JMsg::instance().ListenMsg(PKT_TYPE::LoginResultNotify, MsgToken(this),
                             [&](const jproto::LoginResultNotify& m) { got = m; });
  jproto::LoginResultNotify sent;
  sent.set_result(jproto::UNKNOW_ERR);
  JMsg::instance().SendPktMsg(PKT_TYPE::LoginResultNotify, Body(sent));
  EXPECT_EQ(got.result(), jproto::UNKNOW_ERR);
  // The callback writes to a local variable, so it must not outlive this test.
  JMsg::instance().RemoveMsg(PKT_TYPE::LoginResultNotify, MsgToken(this));
}

TEST_F(PktMgrTest, ABodyThatDoesNotDecodeThrowsAndAnnouncesNothing) {
  Watch<jproto::UserDataNotify>(PKT_TYPE::UserDataNotify);
  // Field 1 as a length-delimited string that claims more bytes than follow.
  JMsg::Bytes broken{0x0a, 0x05, 'a'};
  // The decoding error travels through the bus to the caller of SendPktMsg, before either
  // announcement is made.
  EXPECT_THROW(JMsg::instance().SendPktMsg(PKT_TYPE::UserDataNotify, broken), std::runtime_error);
  EXPECT_TRUE(seen.empty());
  Unwatch(PKT_TYPE::UserDataNotify);
}

// Raw listeners get the undecoded body and are called in order of registration. Init's handler was
// added first, so both of its announcements are out before "raw" is recorded. The empty body is
// valid because KickOutNotify has no fields.
TEST_F(PktMgrTest, ARawListenerAddedAfterInitSeesTheKickOutAfterItsAnnouncement) {
  Watch<jproto::KickOutNotify>(PKT_TYPE::KickOutNotify);
  JMsg::instance().ListenPktMsg(PKT_TYPE::KickOutNotify, MsgToken(&seen),
                                [this](const JMsg::Bytes&) { seen.push_back("raw"); });
  JMsg::instance().SendPktMsg(PKT_TYPE::KickOutNotify, {});
  EXPECT_EQ(seen, (std::vector<std::string>{"msg", "handled", "raw"}));
  // Unwatch removes only the ListenMsg listeners; the raw one is registered separately, although
  // it uses the same token.
  JMsg::instance().RemovePktMsg(PKT_TYPE::KickOutNotify, MsgToken(&seen));
  Unwatch(PKT_TYPE::KickOutNotify);
}

}  // namespace
