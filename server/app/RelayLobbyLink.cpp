/*
 * Forwards the lobby's calls directly and turns the relay's reports into handlers on the lobby
 * context, so lobby state needs no lock against relay threads. A posted handler holds its
 * arguments by value, since the caller's may be gone when it runs. Connect must come first, as
 * neither pointer is checked.
 */
#include "server/app/RelayLobbyLink.h"

#include <asio/post.hpp>

void RelayLobbyLink::OpenRoom(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                              std::function<void(const jproto::JoinResponseOperate&)> done) {
  // The relay answers on its own side; done is kept in this callback until then and runs on the
  // lobby context.
  relay_->OpenRoom(req, room, [this, done = std::move(done)](const jproto::JoinResponseOperate& resp) {
    // resp is copied, because the reference is good only during the callback.
    asio::post(lobbyCtx_, [done, resp] { done(resp); });
  });
}

void RelayLobbyLink::DestroyRoom(const jproto::RoomDestroyOperate& op) { relay_->DestroyRoom(op); }

void RelayLobbyLink::RecordResult(uint32_t roomUid, const std::string& resultJson) {
  relay_->RecordResult(roomUid, resultJson);
}

void RelayLobbyLink::RecordDigests(uint32_t roomUid, const std::string& digestsText) {
  relay_->RecordDigests(roomUid, digestsText);
}

void RelayLobbyLink::OnSlotAdmitted(uint32_t roomUid, int32_t slot) {
  asio::post(lobbyCtx_, [lobby = lobby_, roomUid, slot] { lobby->OnSlotAdmitted(roomUid, slot); });
}

void RelayLobbyLink::OnSlotLost(const jproto::BattleLostConnOperate& op) {
  asio::post(lobbyCtx_, [lobby = lobby_, op] { lobby->OnSlotLost(op); });
}

void RelayLobbyLink::OnRelayTimeOut(const jproto::RelayTimeOutOperate& op) {
  asio::post(lobbyCtx_, [lobby = lobby_, op] { lobby->OnRelayTimeOut(op); });
}

void RelayLobbyLink::OnFramesSent(uint32_t roomUid, int32_t framesSent) {
  asio::post(lobbyCtx_, [lobby = lobby_, roomUid, framesSent] { lobby->OnFramesSent(roomUid, framesSent); });
}
