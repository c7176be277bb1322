#pragma once
// The logged-in user as the lobby describes it.
#include <cstdint>
#include <string>

struct User {
  std::string name;
  int32_t score = 0;
};
