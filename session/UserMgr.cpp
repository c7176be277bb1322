#include "session/UserMgr.h"

#include "bus/JMsg.h"

void UserMgr::Init() { JMsg::instance().ListenMsg(UserEvent::REMOVE_SELF, this, &UserMgr::OnRemoveSelf); }

User& UserMgr::SetUserSelf() {
  if (!userSelf) userSelf = std::make_unique<User>();
  loggedIn.store(true);
  return *userSelf;
}

void UserMgr::OnRemoveSelf() {
  userSelf.reset();
  loggedIn.store(false);
}
