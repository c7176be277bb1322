#include "session/GameMain.h"

#include "base/Log.h"
#include "base/NetContext.h"
#include "base/ThreadMgr.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"
#include "engine/scene/TemplateFields.h"
#include "net/ConnectFailure.h"
#include "net/NetMgr.h"
#include "net/PktMgr.h"
#include "players/AtkDataMgr.h"
#include "session/ChatMgr.h"
#include "session/CmdLogin.h"
#include "session/ConfigSettings.h"
#include "session/LoginMgr.h"
#include "session/MatchSession.h"
#include "session/PlayerRecords.h"
#include "session/RoomMgr.h"
#include "session/SavedSettings.h"
#include "session/SceneMgr.h"
#include "session/SessionCommands.h"
#include "session/SoundMgr.h"
#include "session/UserMgr.h"
#include "session/ViewSettings.h"
#include "ui/CmdUI.h"
#include "ui/UIMgr.h"
#include "ui/UIWaiting.h"

GameMain* GameMain::instance() {
  if (isAppQuit.load()) return nullptr;
  if (GameMain* root = m.load()) return root;
  if (!Engine::Current()) {
    Log::Err("GameMain: no engine to make the root on");
    return nullptr;
  }
  Object* obj = Object::Create("_GameMain");
  obj->AddComponent<GameMain>();  // its Awake makes it the root
  return m.load();
}

void GameMain::Init() {
  // Once per process: the managers and their bus listeners live as long as the process,
  // and a second PktMgr::Init would decode every packet twice.
  static bool done = false;
  if (done) return;
  done = true;
  RoomMgr::instance().Init();
  UIMgr::instance().Init();
  LoginMgr::instance().Init();
  UserMgr::instance().Init();
  SceneMgr::instance().Init();
  SoundMgr::instance().Init();
  ThreadMgr::instance();  // nothing to listen for; made here, in its place in the order
  UserMgr::instance().Init();
  ChatMgr::instance().Init();
  AtkDataMgr::instance().Init();
  PktMgr::instance().Init();
  SavedSettings::LoadSaved();  // the player's language and window, before the first view
  UIWaiting::Install();        // waits show the waiting view
  MatchSession::Install();     // the match host reaches the room, the lobby and the views through it
  SessionCommands::Install();  // the views' lobby commands
  PlayerRecords::Install();    // the players as the views show them
  ViewSettings::Install();     // the presentation settings reach the views, now and on change
}

void GameMain::Load(const TemplateFields& fields) { isTestScene = fields.Bool("isTestScene", isTestScene); }

void GameMain::Awake() {
  Init();
  Object::DontDestroyOnLoad(object());
  GameMain* older = m.load();
  // The queue goes with the root role: posters handed out by the older root still reach it.
  if (older && older != this) mainThreadFuncQueue = older->mainThreadFuncQueue;
  // The role moves before the older root goes: outside a frame it is destroyed at once, and
  // a root that still believed itself the last would drop the queue it has just handed on.
  m.store(this);
  if (older && older != this) Object::Destroy(older->object());
  // Made once the queue is settled, so that its failures reach the queue that is drained.
  if (!isTestScene) AddNetMgr();
  JMsg::instance().ListenMsg(SOCKET_EVENT::ERROR, this, &GameMain::OnSocketErr);
  JMsg::instance().ListenMsg(SOCKET_EVENT::CONNECT_FAIL, this, &GameMain::OnConnectFail);
  JMsg::instance().ListenPktMsg(PKT_TYPE::KickOutNotify, this, &GameMain::HnadleKickOutNotify);
  listening = true;
  // Hooks run last added first: the quit flag is set before the connection goes, so its
  // end is not announced as a lost connection.
  Engine::Get().AddShutdownHook([] {
    if (NetMgr* net = NetMgr::Current()) {
      net->Shutdown();  // the connection, then the network context
    } else {
      NetContext::instance().Shutdown();
    }
  });
  Engine::Get().AddShutdownHook([] { isAppQuit.store(true); });
}

void GameMain::AddNetMgr() {
  netMgr = object()->AddComponent<NetMgr>();
  NetHooks hooks;
  hooks.pushMainThreadFunc = Poster();
  hooks.isAppQuit = [] { return isAppQuit.load(); };
  hooks.versionCheckUrl = [] { return ConfigSettings::VERSION_CHECK_URL; };
  hooks.gameSvrPort = [] { return ConfigSettings::GAME_SVR_PORT; };
  hooks.setServerAddr = [](const std::string& addr) {
    ConfigSettings::GAME_SVR_ADDR = addr;
    ConfigSettings::RELAY_SVR_ADDR = addr;
  };
  netMgr->SetHooks(std::move(hooks));
}

void GameMain::Update() { RunMainThreadFuncs(); }

void GameMain::OnDestroy() {
  if (listening) {
    JMsg::instance().RemoveMsg(SOCKET_EVENT::ERROR, this, &GameMain::OnSocketErr);
    JMsg::instance().RemoveMsg(SOCKET_EVENT::CONNECT_FAIL, this, &GameMain::OnConnectFail);
    JMsg::instance().RemovePktMsg(PKT_TYPE::KickOutNotify, this, &GameMain::HnadleKickOutNotify);
    listening = false;
  }
  GameMain* self = this;
  if (m.compare_exchange_strong(self, nullptr)) {
    // No root takes the queue over: what is left in it never runs. Dropped now, since a
    // queued call may hold a poster of this very queue (a connection's callbacks do), and
    // the two would keep each other alive for ever.
    mainThreadFuncQueue->Clear();
  }
}

void GameMain::PushMainThreadFunc(std::function<void()> func) { mainThreadFuncQueue->Post(std::move(func)); }

MainThreadPoster GameMain::Poster() const {
  return [queue = mainThreadFuncQueue](std::function<void()> func) { queue->Post(std::move(func)); };
}

void GameMain::RunMainThreadFuncs() { mainThreadFuncQueue->Drain(); }

void GameMain::Conn(const std::string& host, int port) {
  if (!netMgr) {
    Log::Err("Conn {0}:{1}: this root makes no lobby connection", host, port);
    return;
  }
  netMgr->Conn(host, port);
}

void GameMain::OnSocketErr() {
  CmdUI::ShowMsgboxByStringKey("SocketErr", &CmdLogin::BackToLoginScene);
  JMsg::instance().SendMsg(UserEvent::REMOVE_SELF);
}

void GameMain::OnConnectFail(const ConnectFailure& failure) {
  // The login that asked for the connection ends now, and its waiting view with it; the box
  // names what was tried, and its OK leaves the player on the login view as it was.
  JMsg::instance().SendMsg(LOGIN_EVENT::LOGIN_FAIL);
  CmdUI::ShowMsgboxByStringKey(failure.key, nullptr, failure.target, failure.why);
}

void GameMain::HnadleKickOutNotify(const JMsg::Bytes&) { OnSocketErr(); }
