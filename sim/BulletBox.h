#pragma once
// A small static box that flies in a straight line, tests its path against the world every
// step, and hurts the first player it meets.
#include <cstdint>
#include <memory>
#include <vector>

#include "players/AtkData.h"
#include "sim/Box.h"

class PlayerBox;

class BulletBox : public Box {
 public:
  BulletBox(Vector2 pos, float rwidth, float rheight, bool isStatic, World& w, const STONE_DATA& data);

  static Vector2 GetSpeed(bool toLeft);
  // Points the bullet to a side at its base speed.
  void SetToLeft(bool toLeft) { speed = GetSpeed(toLeft); }
  // Attaches a record: its life and its speed factor.
  void SetAtkData(std::shared_ptr<ATK_DATA> data);
  void AddIgnoreBox(Box* box) { ignoreBoxList.push_back(box); }

  void Upt() override;
  virtual void HitPlayer(PlayerBox* player);

  // The points of one move that are tested, in order, ending with the end point.
  static std::vector<Vector2> SamplePath(Vector2 start, Vector2 end);
  // The same into `samples`, emptied first (a bullet keeps one list for its whole flight).
  static void SamplePath(Vector2 start, Vector2 end, std::vector<Vector2>& samples);

  PlayerBox* pCaster = nullptr;
  std::vector<Box*> ignoreBoxList;
  // None for a bullet built from a level stone.
  std::shared_ptr<ATK_DATA> atkData;
  int32_t lifeTime = 0;  // steps left; 0 is unlimited

 private:
  // Life, flight and hit search of one step.
  void Fly();
  bool Ignores(const Box* box) const;

  std::vector<Vector2> samples;
};
