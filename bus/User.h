#pragma once
// The logged-in user as the lobby describes it, and the payload of UserEvent::UPDATE: here, below
// the game, so that the session that keeps it and the views that show it share one record.
#include <cstdint>
#include <string>

struct User {
  std::string name;
  int32_t score = 0;
};
