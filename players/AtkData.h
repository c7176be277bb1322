#pragma once
// Attack records: how hard, how fast and how often a player's bullets are. Every holder of
// a type shares the one record of the manager, counters included.
#include <cstdint>

enum class ATK_TYPE : int32_t {
  normal = 0,
  ice = 1,
};

class ATK_DATA {
 public:
  virtual ~ATK_DATA() = default;

  ATK_TYPE atkType = ATK_TYPE::normal;
  int32_t cdTimeMax = 1;
  int32_t curCdTime = 0;
  int32_t hurtVal = 1;
  int32_t bulletCount = 0;
  int32_t bulletCountMax = 100;
  int32_t bulletLiftTime = 0;  // steps; 0 is unlimited
  int32_t bulletCountCdTime = 0;
  int32_t bulletCountCdTimeMax = 30;
  int32_t speed = 1;
};

class ATK_DATA_NORMAL : public ATK_DATA {
 public:
  ATK_DATA_NORMAL() {
    atkType = ATK_TYPE::normal;
    cdTimeMax = 10;
    curCdTime = 0;
    hurtVal = 2147483647;  // any hit is fatal
    bulletCount = 10;
    bulletCountMax = 10;
    bulletLiftTime = 10;
    bulletCountCdTime = 0;
    bulletCountCdTimeMax = 100;
    speed = 10;
  }
};

class ATK_DATA_ICE : public ATK_DATA {
 public:
  ATK_DATA_ICE() {
    atkType = ATK_TYPE::ice;
    cdTimeMax = 30;
    curCdTime = 0;
    hurtVal = 30;
    // A full load, as the normal record starts: an empty load with no refill pending would
    // never refill, and a player who picked up ice could never fire.
    bulletCount = 7;
    bulletCountMax = 7;
    bulletLiftTime = 0;
    bulletCountCdTime = 0;
    bulletCountCdTimeMax = 30;
    speed = 100;
  }
};
