/*
 * Forwards what a running match asks for to the session's singletons and static command classes,
 * and keeps no state of its own. Settings and room data are read afresh at each call, so a change
 * shows at the next one. Opening the score view also starts the match's sound and music, and
 * opening the game-over view stops the music again.
 */
#include "session/MatchSession.h"

#include <utility>

#include "engine/ui/UIEvents.h"
#include "match/GameMono.h"
#include "session/CmdGame.h"
#include "session/ConfigSettings.h"
#include "session/GameMain.h"
#include "session/RoomMgr.h"
#include "session/SoundMgr.h"
#include "session/StringTable.h"
#include "ui/CmdUI.h"
#include "ui/FormKeys.h"
#include "ui/UIGameOver.h"
#include "ui/UIMgr.h"
#include "ui/UIOutOfSync.h"
#include "ui/UIPause.h"
#include "ui/UIRedLight.h"
#include "ui/UIRejoin.h"
#include "ui/UIScore.h"

void MatchSession::Install() {
  // A function-local static is built at the first call and lives until the program exits, so the
  // installed pointer stays valid during a match.
  static MatchSession session;
  IMatchSession::Install(&session);
}

// This is RoomMgr's own message, not a copy: the next room description replaces what the caller
// sees through the reference.
jproto::RoomInfoNotify& MatchSession::Room() { return RoomMgr::instance().roomInfoNotify; }

std::optional<std::string> MatchSession::PlayerName(int slot) const {
  // A local match has local players ("P1", "P2"), not the last online room's.
  if (GameMono* host = GameMono::instance(); host && host->isDebug())
    return StringTable::Format("LocalPlayer", slot + 1);
  const auto& names = RoomMgr::instance().playerNameList;
  // Slots count from 0: with two players, 0 and 1 give a name, -1 and 2 give nullopt. The sign is
  // tested first, as the cast below would turn -1 into a huge index.
  if (slot < 0 || slot >= static_cast<int>(names.size())) return std::nullopt;
  return names[static_cast<size_t>(slot)].playerName;
}

std::string MatchSession::RelayAddress() const { return ConfigSettings::RELAY_SVR_ADDR; }

int MatchSession::RelayPort() const { return ConfigSettings::RELAY_SVR_PORT; }

// With no application root a default-made poster comes back, so the caller has to allow for that.
MainThreadPoster MatchSession::Poster() {
  if (GameMain* root = GameMain::instance()) return root->Poster();
  return {};
}

void MatchSession::SendBattleEvent(BATTLE_EVENT gEvent, int eventIVal, int playerIdx, int timeIdx) {
  CmdGame::SendBattleEvent(gEvent, eventIVal, playerIdx, timeIdx);
}

void MatchSession::PlaySound(const std::string& clipName) { SoundMgr::instance().Play(clipName); }

// The sound and the music start even when the view could not be opened.
void MatchSession::OpenScore(GameMono& host) {
  if (UIScore* score = UIMgr::instance().OpenUI<UIScore>()) score->Set(&host);
  // The match begins: its opening sound and its music.
  SoundMgr::instance().Play("matchStart");
  SoundMgr::instance().PlayMusic();
}

void MatchSession::OpenGameOver() {
  SoundMgr::instance().StopMusic();
  SoundMgr::instance().Play("matchEnd");
  UIMgr::instance().OpenUI<UIGameOver>();
}

void MatchSession::OpenRedLight() { UIMgr::instance().OpenUI<UIRedLight>(); }

void MatchSession::OpenOutOfSync() { UIMgr::instance().OpenUI<UIOutOfSync>(); }

void MatchSession::SendWorldDigest(uint32_t roomUid, int32_t frameIdx, const WorldDigest::Value& value) {
  CmdGame::SendWorldDigest(roomUid, frameIdx, value);
}

void MatchSession::ShowMessage(const std::string& key, std::optional<int> arg, std::function<void()> onOk) {
  // Only one branch runs, so onOk is moved once. Without an argument the text is looked up here
  // and shown as it stands.
  if (arg) {
    CmdUI::ShowMsgboxByStringKey(key, std::move(onOk), *arg);
  } else {
    CmdUI::ShowMsgbox(StringTable::Get(key), std::move(onOk));
  }
}

int MatchSession::RelayRejoinSeconds() const { return ConfigSettings::RELAY_REJOIN_SECONDS; }

void MatchSession::ShowRejoining(float deadline) {
  if (UIRejoin* view = UIMgr::instance().OpenUI<UIRejoin>()) view->deadline = deadline;
}

void MatchSession::HideRejoining() {
  for (UIBase* v : UIMgr::instance().uiList)
    if (auto* view = dynamic_cast<UIRejoin*>(v)) view->Destroy();
}

// Nothing is left at once: the callback is handed to the pause menu, and is dropped when something
// else takes the key or the menu does not open.
void MatchSession::OnEscape(std::function<void()> leave) {
  // A dialog, the open chat line or any form hears its own Escape.
  if (FormKeys::Top() || FormKeys::HandledThisFrame() || UIEvents::focused()) return;
  if (UIPause* menu = UIMgr::instance().OpenUI<UIPause>()) menu->onLeave = std::move(leave);
}
