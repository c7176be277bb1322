#pragma once
// Reacts to the lobby's answers to a login: the main menu on success, a box otherwise.
#include "bus/MgrBase.h"
#include "net/wire/proto/LoginDataType.pb.h"

class LoginMgr : public MgrBase<LoginMgr> {
 public:
  void Init() override;
  void HandleLoginResultNotify(const jproto::LoginResultNotify& pkt);

 private:
  friend class MgrBase<LoginMgr>;
  LoginMgr() = default;
};
