#include "session/GameMain.h"

#include "base/Log.h"
#include "base/ThreadMgr.h"
#include "engine/scene/ComponentRegistry.h"
#include "engine/scene/Engine.h"
#include "engine/scene/Object.h"
#include "engine/scene/TemplateFields.h"
#include "net/PktMgr.h"
#include "players/AtkDataMgr.h"
#include "session/ChatMgr.h"
#include "session/CmdLogin.h"
#include "session/LoginMgr.h"
#include "session/RoomMgr.h"
#include "session/SceneMgr.h"
#include "session/SoundMgr.h"
#include "session/UserMgr.h"
#include "ui/CmdUI.h"
#include "ui/UIMgr.h"

BP_REGISTER_COMPONENT(GameMain);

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
}

void GameMain::Load(const TemplateFields& fields) { isTestScene = fields.Bool("isTestScene", isTestScene); }

void GameMain::Awake() {
  Init();
  // The lobby network component joins here (unless isTestScene) once it exists.
  Object::DontDestroyOnLoad(object());
  GameMain* older = m.load();
  if (older && older != this) {
    // The queue goes with the root role: posters handed out by the older root still reach it.
    mainThreadFuncQueue = older->mainThreadFuncQueue;
    Object::Destroy(older->object());
  }
  m.store(this);
  JMsg::instance().ListenMsg(SOCKET_EVENT::ERROR, this, &GameMain::OnSocketErr);
  JMsg::instance().ListenPktMsg(PKT_TYPE::KickOutNotify, this, &GameMain::HnadleKickOutNotify);
  listening = true;
  Engine::Get().AddShutdownHook([] { isAppQuit.store(true); });
}

void GameMain::Update() { RunMainThreadFuncs(); }

void GameMain::OnDestroy() {
  if (listening) {
    JMsg::instance().RemoveMsg(SOCKET_EVENT::ERROR, this, &GameMain::OnSocketErr);
    JMsg::instance().RemovePktMsg(PKT_TYPE::KickOutNotify, this, &GameMain::HnadleKickOutNotify);
    listening = false;
  }
  GameMain* self = this;
  m.compare_exchange_strong(self, nullptr);
}

void GameMain::PushMainThreadFunc(std::function<void()> func) { mainThreadFuncQueue->Post(std::move(func)); }

MainThreadPoster GameMain::Poster() const {
  return [queue = mainThreadFuncQueue](std::function<void()> func) { queue->Post(std::move(func)); };
}

void GameMain::RunMainThreadFuncs() { mainThreadFuncQueue->Drain(); }

void GameMain::Conn(const std::string& host, int port) {
  Log::Info("Conn {0}:{1}: no lobby connection in this build", host, port);
}

void GameMain::OnSocketErr() {
  CmdUI::ShowMsgboxByStringKey("SocketErr", &CmdLogin::BackToLoginScene);
  JMsg::instance().SendMsg(UserEvent::REMOVE_SELF);
}

void GameMain::HnadleKickOutNotify(const JMsg::Bytes&) { OnSocketErr(); }
