#pragma once
// The one place that knows both the lobby's and the relay's contexts. The lobby calls the relay
// and hears from it through this link: IRelayControl calls go straight to the relay (which does
// its work on its own context), and the relay's answers and IRelayEvents reports, which it
// makes on the relay context, are posted to the lobby context. Every call is one the lobby and a
// relay on another host could exchange as a message; nothing else is shared.
#include <asio/io_context.hpp>

#include "server/common/IRelayControl.h"
#include "server/common/IRelayEvents.h"

class RelayLobbyLink : public IRelayControl, public IRelayEvents {
 public:
  explicit RelayLobbyLink(asio::io_context& lobbyCtx) : lobbyCtx_(lobbyCtx) {}

  // Set both before the first call; each outlives the contexts' handlers.
  void Connect(IRelayControl* relay, IRelayEvents* lobby) {
    relay_ = relay;
    lobby_ = lobby;
  }

  // The lobby's side (lobby context).
  void OpenRoom(const jproto::JoinRequestOperate& req, const jproto::RoomInfoNotify& room,
                std::function<void(const jproto::JoinResponseOperate&)> done) override;
  void DestroyRoom(const jproto::RoomDestroyOperate& op) override;
  void RecordResult(uint32_t roomUid, const std::string& resultJson) override;
  void RecordDigests(uint32_t roomUid, const std::string& digestsText) override;

  // The relay's side (relay context).
  void OnSlotAdmitted(uint32_t roomUid, int32_t slot) override;
  void OnSlotLost(const jproto::BattleLostConnOperate& op) override;
  void OnRelayTimeOut(const jproto::RelayTimeOutOperate& op) override;
  void OnFramesSent(uint32_t roomUid, int32_t framesSent) override;

 private:
  asio::io_context& lobbyCtx_;
  IRelayControl* relay_ = nullptr;
  IRelayEvents* lobby_ = nullptr;
};
