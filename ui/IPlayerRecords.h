#pragma once
// What the menu and results views show of the players, in place of the session's user and
// room managers: the session implements it (session/PlayerRecords) and installs it when the
// application root is first made. Main thread only.
#include <cstdint>
#include <string>
#include <vector>

#include "bus/User.h"

class IPlayerRecords {
 public:
  struct Score {
    std::string name;
    int32_t score = 0;
  };

  // The installed records, or null before the session installs them.
  static IPlayerRecords* Current();
  static void Install(IPlayerRecords* records);
  // The logged-in user of the installed records; null without records or while nobody is
  // logged in.
  static const User* Self();

  // The logged-in user; null while nobody is logged in.
  virtual const User* LoggedIn() const = 0;
  // The last match's results, each a player of the room with the score the server counted,
  // in the server's order; results for a player the room does not know are left out.
  virtual std::vector<Score> LastResults() const = 0;

 protected:
  ~IPlayerRecords() = default;
};
