#pragma once
// Reacts to the lobby's answers to a login.
#include "bus/MgrBase.h"

class LoginMgr : public MgrBase<LoginMgr> {
 private:
  friend class MgrBase<LoginMgr>;
  LoginMgr() = default;
};
