#include "session/UserMgr.h"

#include "bus/JMsg.h"
#include "net/JConnecter.h"

void UserMgr::Init() { JMsg::instance().ListenMsg(UserEvent::REMOVE_SELF, this, &UserMgr::OnRemoveSelf); }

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
