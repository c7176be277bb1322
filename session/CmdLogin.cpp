/*
 * Sends the login and account requests to the lobby, switches back to the login scene and tells
 * whether a user is logged in.
 */
#include "session/CmdLogin.h"

#include "engine/scene/SceneManager.h"
#include "net/CmdCommon.h"
#include "net/wire/proto/LoginDataType.pb.h"
#include "session/UserMgr.h"
#include "ui/CmdUI.h"

void CmdLogin::Login(const std::string& user, const std::string& pwd) {
  jproto::LoginAuthRequest request;
  request.set_name(user);
  request.set_pwd(pwd);
  CmdCommon::SendPkt(PKT_TYPE::LoginAuthRequest, request);
}

void CmdLogin::CreateUser(const std::string& user, const std::string& pwd) {
  // Opened before the send, so the wait already stands when the answer comes.
  CmdUI::WaittingForRecvPkt();
  jproto::CreateUserRequest request;
  request.set_name(user);
  request.set_pwd(pwd);
  CmdCommon::SendPkt(PKT_TYPE::CreateUserRequest, request);
}

void CmdLogin::BackToLoginScene() { SceneManager::LoadScene("LoginScene"); }

// An atomic load, which is what allows other threads to ask.
bool CmdLogin::IsLogin() { return UserMgr::instance().loggedIn.load(); }
