// The lobby schema as it goes on the wire: field numbers, empty encodings, and the client's
// names for the schema's enums.
#include <cctype>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "bus/LobbyEnums.h"
#include "bus/PktType.h"
#include "net/wire/proto/BattleDataType.pb.h"
#include "net/wire/proto/HeartDataType.pb.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "net/wire/proto/PktData.pb.h"
#include "net/wire/proto/PktType.pb.h"
#include "net/wire/proto/RoomDataType.pb.h"
#include "net/wire/proto/UserDataType.pb.h"
#include "net/wire/proto/chatDataType.pb.h"

namespace {

using google::protobuf::Descriptor;
using google::protobuf::DescriptorPool;
using google::protobuf::FieldDescriptor;

// One expected field of the schema. The tests compare the generated protobuf classes with a table
// of these rows, with exact encoded bytes, and with the client's own enums. Nothing here needs a
// network or an engine: descriptors give names, numbers and types, and serializing small messages
// shows what is really written. A change to the schema has to be made in the table as well, or the
// tests fail.
struct FieldRow {
  // The name without its package; Find puts "jproto." in front.
  const char* message;
  const char* field;
  // The number goes into the tag in front of each value, so changing it breaks peers that use the
  // old one, while renaming a field leaves the bytes alone.
  int number;
  // The declared type, which is finer than the wire type: int32, uint32 and enum are all sent as
  // varints but read back differently.
  FieldDescriptor::Type type;
  bool repeated;
};

// The wire contract, field by field.
const FieldRow kFields[] = {
    {"PktData", "id", 1, FieldDescriptor::TYPE_INT32, false},
    {"PktData", "data", 2, FieldDescriptor::TYPE_BYTES, false},
    {"LoginAuthRequest", "name", 1, FieldDescriptor::TYPE_STRING, false},
    {"LoginAuthRequest", "pwd", 2, FieldDescriptor::TYPE_STRING, false},
    {"LoginAuthRequest", "version", 3, FieldDescriptor::TYPE_STRING, false},
    {"CreateUserRequest", "name", 1, FieldDescriptor::TYPE_STRING, false},
    {"CreateUserRequest", "pwd", 2, FieldDescriptor::TYPE_STRING, false},
    {"LoginResultNotify", "result", 1, FieldDescriptor::TYPE_ENUM, false},
    {"HeartNotify", "time", 1, FieldDescriptor::TYPE_UINT32, false},
    {"ChatRequest", "chatType", 1, FieldDescriptor::TYPE_INT32, false},
    {"ChatRequest", "msg", 2, FieldDescriptor::TYPE_STRING, false},
    {"ChatNotify", "chatType", 1, FieldDescriptor::TYPE_INT32, false},
    {"ChatNotify", "sender", 2, FieldDescriptor::TYPE_STRING, false},
    {"ChatNotify", "msg", 3, FieldDescriptor::TYPE_STRING, false},
    {"JoinRoomRequest", "name", 1, FieldDescriptor::TYPE_STRING, false},
    {"JoinRoomNotify", "token", 1, FieldDescriptor::TYPE_INT32, false},
    {"JoinRoomNotify", "roomUid", 2, FieldDescriptor::TYPE_UINT32, false},
    {"RoomInfoNotify", "roomUid", 1, FieldDescriptor::TYPE_UINT32, false},
    {"RoomInfoNotify", "stageId", 2, FieldDescriptor::TYPE_INT32, false},
    {"RoomInfoNotify", "randIdx", 3, FieldDescriptor::TYPE_INT32, false},
    {"RoomInfoNotify", "iVal1", 4, FieldDescriptor::TYPE_INT32, false},
    {"RoomInfoNotify", "iVal2", 5, FieldDescriptor::TYPE_INT32, false},
    {"RoomInfoNotify", "matchTimeMax", 120, FieldDescriptor::TYPE_INT32, false},
    {"RoomInfoNotify", "playerCount", 6, FieldDescriptor::TYPE_INT32, false},
    {"RoomInfoNotify", "playerNameList", 7, FieldDescriptor::TYPE_STRING, true},
    {"RoomInfoNotify", "playerUidList", 8, FieldDescriptor::TYPE_STRING, true},
    {"RoomInfoNotify", "digestInterval", 121, FieldDescriptor::TYPE_INT32, false},
    {"RelayJoinAuth", "token", 1, FieldDescriptor::TYPE_INT32, false},
    {"RelayJoinAuth", "roomUid", 2, FieldDescriptor::TYPE_UINT32, false},
    {"JoinRequestOperate", "playerUidList", 1, FieldDescriptor::TYPE_STRING, true},
    {"JoinResponseOperate", "datas", 1, FieldDescriptor::TYPE_MESSAGE, true},
    {"JoinData", "roomUid", 1, FieldDescriptor::TYPE_UINT32, false},
    {"JoinData", "playerIdx", 2, FieldDescriptor::TYPE_UINT32, false},
    {"JoinData", "token", 3, FieldDescriptor::TYPE_INT32, false},
    {"JoinData", "playerUid", 4, FieldDescriptor::TYPE_STRING, false},
    {"RoomInfoUptOperate", "roomUid", 1, FieldDescriptor::TYPE_UINT32, false},
    {"RoomInfoUptOperate", "playerIdx", 2, FieldDescriptor::TYPE_UINT32, false},
    {"RoomInfoUptOperate", "playerName", 3, FieldDescriptor::TYPE_STRING, false},
    {"RoomInfoUptOperate", "playerUid", 4, FieldDescriptor::TYPE_STRING, false},
    {"RoomDestroyOperate", "roomUid", 1, FieldDescriptor::TYPE_UINT32, false},
    {"RelayTimeOutOperate", "roomUid", 1, FieldDescriptor::TYPE_UINT32, false},
    {"BattleEndNotify", "resultList", 1, FieldDescriptor::TYPE_MESSAGE, true},
    {"ScoreData", "heroUid", 1, FieldDescriptor::TYPE_STRING, false},
    {"ScoreData", "score", 2, FieldDescriptor::TYPE_INT32, false},
    {"BattleLostConnOperate", "lostPlayerIdx", 1, FieldDescriptor::TYPE_INT32, false},
    {"BattleLostConnOperate", "lostPlayerRoomId", 2, FieldDescriptor::TYPE_UINT32, false},
    {"BattleEventReportRequest", "event", 1, FieldDescriptor::TYPE_ENUM, false},
    {"BattleEventReportRequest", "playerIdx", 2, FieldDescriptor::TYPE_INT32, false},
    {"BattleEventReportRequest", "timeIdx", 3, FieldDescriptor::TYPE_INT32, false},
    {"BattleEventReportRequest", "eventIVal", 4, FieldDescriptor::TYPE_INT32, false},
    {"WorldDigestReportRequest", "roomUid", 1, FieldDescriptor::TYPE_UINT32, false},
    {"WorldDigestReportRequest", "frameIdx", 2, FieldDescriptor::TYPE_INT32, false},
    {"WorldDigestReportRequest", "digest", 3, FieldDescriptor::TYPE_FIXED64, false},
    {"WorldDigestReportRequest", "sections", 4, FieldDescriptor::TYPE_FIXED64, true},
    {"OutOfSyncNotify", "roomUid", 1, FieldDescriptor::TYPE_UINT32, false},
    {"OutOfSyncNotify", "frameIdx", 2, FieldDescriptor::TYPE_INT32, false},
    {"OutOfSyncNotify", "playerIdx", 3, FieldDescriptor::TYPE_INT32, false},
    {"OutOfSyncNotify", "digest", 4, FieldDescriptor::TYPE_FIXED64, false},
    {"OutOfSyncNotify", "majorityDigest", 5, FieldDescriptor::TYPE_FIXED64, false},
    {"UserDataNotify", "name", 1, FieldDescriptor::TYPE_STRING, false},
    {"UserDataNotify", "score", 2, FieldDescriptor::TYPE_INT32, false},
};

// Looks a message up by name in the pool of generated descriptors and returns null when there is
// none, so callers check before use. The descriptor belongs to the pool and must not be deleted.
const Descriptor* Find(const std::string& message) {
  // Touch one generated class of every file so that the pool holds all of them.
  jproto::PktData d0;
  // The linker may leave out generated code that nothing refers to, and its messages would then be
  // missing from the pool. A new schema file needs a line of its own here.
  jproto::LoginAuthRequest d1;
  jproto::HeartNotify d2;
  jproto::ChatNotify d3;
  jproto::RoomInfoNotify d4;
  jproto::BattleEndNotify d5;
  jproto::UserDataNotify d6;
  return DescriptorPool::generated_pool()->FindMessageTypeByName("jproto." + message);
}

TEST(Schema, EveryFieldHasItsWireNumberAndType) {
  int fieldsPerMessage = 0;
  std::string current;
  for (const FieldRow& row : kFields) {
    // Adds the message and field to any failure below, as the loop would otherwise not tell which
    // row was wrong.
    SCOPED_TRACE(std::string(row.message) + "." + row.field);
    const Descriptor* d = Find(row.message);
    // Fatal, because the next step uses the pointer.
    ASSERT_NE(d, nullptr);
    const FieldDescriptor* f = d->FindFieldByName(row.field);
    ASSERT_NE(f, nullptr);
    EXPECT_EQ(f->number(), row.number);
    EXPECT_EQ(f->type(), row.type);
    EXPECT_EQ(f->is_repeated(), row.repeated);
    // No field beyond those listed.
    if (current != row.message) {
      // The count is checked once, when the first row of a message comes up, which works because
      // the rows of one message stand together.
      current = row.message;
      fieldsPerMessage = 0;
      // Counts the rows of this message over the whole table. RoomInfoNotify has 10, so an
      // eleventh field in the schema fails the next check even though no row mentions it. The
      // conversion to std::string matters: comparing two char pointers would compare addresses.
      for (const FieldRow& r : kFields) fieldsPerMessage += std::string(r.message) == row.message;
      EXPECT_EQ(d->field_count(), fieldsPerMessage);
    }
  }
  // Messages without fields cannot have a row, so they are checked here. A new message needs
  // either rows in the table or its name in this list.
  for (const char* empty : {"KickOutNotify", "HeartRequest"}) {
    ASSERT_NE(Find(empty), nullptr) << empty;
    EXPECT_EQ(Find(empty)->field_count(), 0) << empty;
  }
}

// Fields left at their default are not written, whether number, string, enum or list, so an
// untouched message is zero bytes long. A receiver must therefore accept an empty body as a valid
// message.
TEST(Schema, AllDefaultMessagesEncodeToNothing) {
  // Holding them through the common base class lets one loop serve all the types.
  std::vector<std::unique_ptr<google::protobuf::Message>> messages;
  messages.push_back(std::make_unique<jproto::HeartRequest>());
  messages.push_back(std::make_unique<jproto::KickOutNotify>());
  messages.push_back(std::make_unique<jproto::LoginAuthRequest>());
  messages.push_back(std::make_unique<jproto::RoomInfoNotify>());
  messages.push_back(std::make_unique<jproto::BattleEventReportRequest>());
  messages.push_back(std::make_unique<jproto::PktData>());
  messages.push_back(std::make_unique<jproto::RelayJoinAuth>());
  for (const auto& m : messages) {
    EXPECT_EQ(m->SerializeAsString(), "") << m->GetTypeName();
  }
}

// Numbers from 16 up need a second tag byte. 960 is 7 * 128 + 64: the low seven bits, 64, go first
// with the continuation bit set, giving C0, and then 07.
TEST(Schema, MatchTimeMaxTravelsWithTheTwoByteTag120) {
  jproto::RoomInfoNotify info;
  // The only field set at this point, so the three expected bytes are the whole message.
  info.set_matchtimemax(1);
  // Tag (120 << 3 | varint) = 960 = varint C0 07, then the value.
  EXPECT_EQ(info.SerializeAsString(), std::string("\xC0\x07\x01", 3));

  // Fields 5 and 6 have one-byte tags, 0x28 and 0x30. Reading them back beside field 120 shows
  // that both tag sizes work in one message.
  info.set_ival2(9);
  info.set_playercount(2);
  jproto::RoomInfoNotify back;
  ASSERT_TRUE(back.ParseFromString(info.SerializeAsString()));
  EXPECT_EQ(back.matchtimemax(), 1);
  EXPECT_EQ(back.ival2(), 9);
  EXPECT_EQ(back.playercount(), 2);
}

TEST(Schema, LoginRequestWithEmptyVersionHasNoField3) {
  jproto::LoginAuthRequest req;
  req.set_name("ab");
  req.set_pwd("c");
  // Seven bytes: tag 0A, length 2, "ab", then tag 12, length 1, "c". A version field would add a
  // tag 1A. The literal is split because a hex escape takes every hex digit that follows, so
  // "\x02ab" in one piece would not mean the byte 2 and two letters.
  EXPECT_EQ(req.SerializeAsString(), std::string("\x0A\x02"
                                                 "ab"
                                                 "\x12\x01"
                                                 "c",
                                                 7));
}

// Turns a client name into the schema's style by putting an underscore before each capital but the
// first and raising every letter: "BattleEndNotify" becomes "BATTLE_END_NOTIFY". Capitals in a row
// are each split off, so "ABc" gives "A_BC".
std::string ToSchemaName(std::string_view clientName) {
  std::string out;
  for (size_t i = 0; i < clientName.size(); ++i) {
    char c = clientName[i];
    // The index test avoids a leading underscore. The cast is needed because isupper is undefined
    // for negative values, which a plain char may hold.
    if (i > 0 && std::isupper(static_cast<unsigned char>(c))) out += '_';
    out += static_cast<char>(std::toupper(static_cast<unsigned char>(c)));
  }
  return out;
}

TEST(Schema, PacketTypeNamesAndValuesMatchTheSchema) {
  const auto* schema = jproto::PKT_TYPE_descriptor();
  // The loop below walks the client's table only, so a packet type that exists just in the schema
  // shows up through this count.
  ASSERT_EQ(static_cast<size_t>(schema->value_count()), PktTypeTable().size());
  for (const PktTypeEntry& e : PktTypeTable()) {
    SCOPED_TRACE(std::string(e.name));
    const auto* v = schema->FindValueByNumber(static_cast<int>(e.value));
    ASSERT_NE(v, nullptr);
    // The spelling is compared too, so a name that is spelled oddly has to be spelled the same way
    // on both sides.
    EXPECT_EQ(v->name(), ToSchemaName(e.name));
    // Looking the value up again must lead back to the same table name.
    EXPECT_EQ(EnumName(e.value), e.name);
  }
  // A value outside the table gives an empty name instead of failing.
  EXPECT_EQ(EnumName(static_cast<PKT_TYPE>(12345)), "");
  EXPECT_EQ(EnumName(PKT_TYPE::BattleEndNotify), "BattleEndNotify");
  // Compares the enumerators themselves with the schema, without going through the table.
  EXPECT_EQ(static_cast<int>(PKT_TYPE::BattleEndNotify), jproto::BATTLE_END_NOTIFY);
  EXPECT_EQ(static_cast<int>(PKT_TYPE::UserDataNotify), jproto::USER_DATA_NOTIFY);
}

// These enums are compared value by value, by hand. A new enumerator needs its own line here.
TEST(Schema, ClientEnumValuesMatchTheSchema) {
  EXPECT_EQ(static_cast<int>(LOGIN_RESULT_TYPE::AuthOk), jproto::AUTH_OK);
  EXPECT_EQ(static_cast<int>(LOGIN_RESULT_TYPE::AuthFail), jproto::AUTH_FAIL);
  EXPECT_EQ(static_cast<int>(LOGIN_RESULT_TYPE::UnknowErr), jproto::UNKNOW_ERR);
  EXPECT_EQ(static_cast<int>(CHAT_TYPE::World), jproto::WORLD);
  EXPECT_EQ(static_cast<int>(CHAT_TYPE::Room), jproto::ROOM);
  EXPECT_EQ(static_cast<int>(BATTLE_EVENT::None), jproto::BATTLE_EVENT_NONE);
  EXPECT_EQ(static_cast<int>(BATTLE_EVENT::GetScore), jproto::BATTLE_EVENT_GET_SCORE);
  EXPECT_EQ(static_cast<int>(BATTLE_EVENT::TimeOver), jproto::BATTLE_EVENT_TIME_OVER);
  // The counts make a value added to the schema fail here until the client's enum and the lines
  // above have been looked at.
  EXPECT_EQ(jproto::LOGIN_RESULT_TYPE_descriptor()->value_count(), 3);
  EXPECT_EQ(jproto::CHAT_TYPE_descriptor()->value_count(), 2);
  EXPECT_EQ(jproto::BATTLE_EVENT_descriptor()->value_count(), 3);
}

}  // namespace
