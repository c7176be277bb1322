#pragma once
// The logged-in user. `userSelf` is set while somebody is logged in; `loggedIn` mirrors it
// for threads that must know without touching the record (the lobby's receive thread).
// Main thread only, but for `loggedIn`.
#include <atomic>
#include <memory>

#include "bus/MgrBase.h"
#include "bus/User.h"
#include "net/wire/proto/UserDataType.pb.h"

class UserMgr : public MgrBase<UserMgr> {
 public:
  std::unique_ptr<User> userSelf;
  std::atomic<bool> loggedIn{false};

  // Listens for the user data packet and UserEvent::REMOVE_SELF; a second call adds nothing.
  void Init() override;

  // The server's user data: the record is made if needed, filled, and announced
  // (UserEvent::UPDATE).
  void HandleUserDataNotify(const jproto::UserDataNotify& pkt);

  // The record of the user, made on first use, so that later updates change the same one.
  User& SetUserSelf();
  // Forgets the logged-in user (the session is lost).
  void OnRemoveSelf();

 private:
  friend class MgrBase<UserMgr>;
  UserMgr() = default;
};
