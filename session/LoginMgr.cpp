/*
 * Turns the login answer from the bus into a scene change or a message box; Init must run first,
 * since it makes the subscription.
 */
#include "session/LoginMgr.h"

#include "base/Log.h"
#include "bus/JMsg.h"
#include "engine/scene/SceneManager.h"
#include "ui/CmdUI.h"

void LoginMgr::Init() {
  JMsg::instance().ListenMsg(PKT_TYPE::LoginResultNotify, this, &LoginMgr::HandleLoginResultNotify);
}

void LoginMgr::HandleLoginResultNotify(const jproto::LoginResultNotify& pkt) {
  switch (pkt.result()) {
    case jproto::AUTH_OK:
      Log::Info("login success");
      SceneManager::LoadSceneAsync("MainScene");
      break;
    // No scene is loaded on this path, and no callback is given for the OK button.
    case jproto::AUTH_FAIL: CmdUI::ShowMsgboxByStringKey("LoginAuthErr", nullptr); break;
    case jproto::UNKNOW_ERR:
      Log::Info("login fail,unknown err");
      Log::Info("login fail.({0})", "UnknowErr");
      CmdUI::ShowMsgboxByStringKey("LoginErr", nullptr, static_cast<int>(pkt.result()));
      break;
    default: break;  // a result this client does not know: nothing
  }
}
