/*
 * Keeps the user record and its two logged-in flags in step. A user data packet creates or updates
 * the record and raises the flags; REMOVE_SELF drops the record and lowers them.
 */
#include "session/UserMgr.h"

#include "base/Log.h"
#include "bus/JMsg.h"
#include "net/JConnecter.h"

void UserMgr::Init() {
  JMsg::instance().ListenMsg(PKT_TYPE::UserDataNotify, this, &UserMgr::HandleUserDataNotify);
  JMsg::instance().ListenMsg(UserEvent::REMOVE_SELF, this, &UserMgr::OnRemoveSelf);
}

void UserMgr::HandleUserDataNotify(const jproto::UserDataNotify& pkt) {
  // The flags go up here, before the fields are filled; UPDATE is sent only after both fields are
  // set.
  User& user = SetUserSelf();
  user.name = pkt.name();
  user.score = pkt.score();
  Log::Info("userSelf upt:name:{0} score:{1}", user.name, user.score);
  JMsg::instance().SendMsg(UserEvent::UPDATE, user);
}

User& UserMgr::SetUserSelf() {
  if (!userSelf) userSelf = std::make_unique<User>();
  loggedIn.store(true);
  JConnecter::SetLoggedIn(true);  // the receive time-out applies from now on
  return *userSelf;
}

void UserMgr::OnRemoveSelf() {
  userSelf.reset();
  loggedIn.store(false);
  JConnecter::SetLoggedIn(false);
}
