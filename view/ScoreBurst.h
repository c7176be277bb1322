#pragma once
// The moment a player scores: a short burst of particles in the scorer's colour at the
// scoring box, the score sound, and the scorer's rank ("No.1") rising over it. A free
// object in the world that removes itself when the burst is over.
#include <string>
#include <vector>

#include "engine/render/Color.h"
#include "engine/scene/Component.h"
#include "engine/scene/Vector3.h"

class Object;
class Text;

class ScoreBurst : public Component {
 public:
  static constexpr int kParticles = 18;
  static constexpr float kLifeTime = 0.9f;   // seconds
  static constexpr float kRiseSpeed = 1.4f;  // world units a second, the rank label

  // Starts a burst at `where` (world units) for a player of that rank and colour.
  static ScoreBurst* Spawn(Vector3 where, int rank, Color color);
  // "No.1" for rank 1.
  static std::string RankText(int rank);

  void Update() override;

  float age = 0.0f;
  Text* rankLabel = nullptr;

 private:
  struct Particle {
    Object* obj = nullptr;
    float vx = 0.0f;
    float vy = 0.0f;
  };
  std::vector<Particle> particles;
};
