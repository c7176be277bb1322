#pragma once
// The lobby's calls into the relay. Each mirrors one operation message of the schema, so that
// a relay on another host can be driven over a wire unchanged: nothing shared but the call.
// Callable from the lobby context; the relay does the work on its own context and runs
// `done` there (app/RelayLobbyLink hands it back to the lobby's).
#include <cstdint>
#include <functional>
#include <string>

#include "net/wire/proto/RoomDataType.pb.h"

class IRelayControl {
 public:
  virtual ~IRelayControl() = default;
  // Opens a room for req.playerUidList (slot order) with the room description the clients get
  // (the relay keeps it for the match record). `done` gets one
  // JoinData per slot (roomUid, playerIdx, token, playerUid); the relay picks the room uid
  // (from firstRoomUid, skipping 0 and live uids) and the tokens (random, non-zero, distinct
  // in the room, never logged). An empty answer means the room could not be opened.
  virtual void OpenRoom(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                        std::function<void(const jproto::JoinResponseOperate&)> done) = 0;
  // The battle is over: the room's connections and clock stay for the linger time, then close.
  virtual void DestroyRoom(const jproto::RoomDestroyOperate& op) = 0;
  // The battle's events and result, for the match record (the lobby calls it at battle end).
  virtual void RecordResult(uint32_t roomUid, const std::string& resultJson) = 0;
  // The world digests the room's clients reported, as the text of the record's digests file
  // (the lobby calls it when the room ends, with or without results).
  virtual void RecordDigests(uint32_t roomUid, const std::string& digestsText) = 0;
};
