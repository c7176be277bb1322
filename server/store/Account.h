#pragma once
// One account as the store keeps it.
#include <cstdint>
#include <string>

struct Account {
  int64_t id = 0;
  std::string name;
  std::string pwhash;
  int64_t score = 0;
};
