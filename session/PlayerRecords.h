#pragma once
// The views' player records (IPlayerRecords) on UserMgr and RoomMgr. Installed once, when the
// application root is first made (GameMain::Init).
#include "ui/IPlayerRecords.h"

class PlayerRecords : public IPlayerRecords {
 public:
  // Makes the one instance and installs it.
  static void Install();

  const User* LoggedIn() const override;
  std::vector<Score> LastResults() const override;
};
