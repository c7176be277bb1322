// Where a box view draws between world steps: within one step's motion of the world with
// extrapolation, between the last two steps with interpolation, and exactly on the world's
// position after anything that is not motion (a teleport, a death, a catch-up run).
#include <cmath>

#include <gtest/gtest.h>

#include "sim/Config.h"
#include "view/MotionSmoother.h"

namespace {
using Mode = MotionSmoother::Mode;
constexpr float kFrame = 1.0f / 60.0f;
constexpr float kStep = 1.0f / 30.0f;

float Dist(Vector2 a, Vector2 b) { return std::hypot(a.x - b.x, a.y - b.y); }

// A box running right at `speed` units a second of world time, one world step every two
// rendered frames: where the view drew it on every frame, and where the world had it.
struct Track {
  std::vector<Vector2> drawn, world;
};
Track RunRight(Mode mode, float speed, int frames) {
  MotionSmoother s;
  Vector2 pos{0, 0};
  int idx = 0;
  Track r;
  for (int f = 0; f < frames; ++f) {
    if (f % 2 == 0) {
      pos.x += speed * Config::GAME_STEP_TIME;
      ++idx;
    }
    r.world.push_back(pos);
    r.drawn.push_back(s.Update(mode, pos, {speed, 0}, idx, f * kFrame));
  }
  return r;
}

TEST(MotionSmoother, DrawsWithinOneStepOfTheWorldAndMovesEveryFrame) {
  const float speed = 5.0f, stepMotion = speed * Config::GAME_STEP_TIME;
  struct Case {
    const char* name;
    Mode mode;
    float ahead;  // where the drawing stands relative to the world, in steps: 0 ... ahead
    bool movesEveryFrame;
  } cases[] = {
      {"off: the world's position, moving with the steps only", Mode::off, 0.0f, false},
      {"extrapolate: ahead by up to one step, never behind", Mode::extrapolate, 1.0f, true},
      {"interpolate: behind by up to one step, never ahead", Mode::interpolate, -1.0f, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Track r = RunRight(c.mode, speed, 40);
    int still = 0;
    for (size_t f = 4; f < r.drawn.size(); ++f) {
      float off = (r.drawn[f].x - r.world[f].x) / stepMotion;
      EXPECT_GE(off, std::min(0.0f, c.ahead) - 1e-4f) << "frame " << f;
      EXPECT_LE(off, std::max(0.0f, c.ahead) + 1e-4f) << "frame " << f;
      EXPECT_EQ(r.drawn[f].y, 0.0f);
      if (r.drawn[f].x == r.drawn[f - 1].x) ++still;
    }
    if (c.movesEveryFrame) {
      EXPECT_EQ(still, 0) << "a new position on every rendered frame";
    } else {
      EXPECT_GT(still, 10);
    }
  }
}

TEST(MotionSmoother, SnapsToTheWorldAfterWhatIsNotMotion) {
  struct Case {
    const char* name;
    Vector2 to;
    int steps;
    bool snapCall;  // the view was told (a death)
  } cases[] = {
      {"a teleport", {6.0f, 3.0f}, 1, false},
      {"a catch-up run (many steps at once)", {0.9f, 0.0f}, 40, false},
      {"a reset to the birth point nearby", {0.2f, 0.0f}, 1, true},
  };
  for (Mode mode : {Mode::extrapolate, Mode::interpolate}) {
    for (const Case& c : cases) {
      SCOPED_TRACE(c.name);
      MotionSmoother s;
      const Vector2 speed{5.0f, 0.0f};
      float t = 0;
      Vector2 pos{0, 0};
      for (int i = 1; i <= 6; ++i) {
        pos.x += 0.1f;
        s.Update(mode, pos, speed, i, t += kStep);
      }
      if (c.snapCall) s.Snap();
      for (float dt : {0.0f, kFrame}) EXPECT_EQ(s.Update(mode, c.to, speed, 6 + c.steps, t + dt), c.to);
      // Motion after it is smoothed again.
      Vector2 next{c.to.x + 0.1f, c.to.y};
      s.Update(mode, next, speed, 7 + c.steps, t + kStep);
      Vector2 drawn = s.Update(mode, next, speed, 7 + c.steps, t + kStep + kFrame);
      EXPECT_NE(drawn, next);
      EXPECT_LE(Dist(drawn, next), 0.1f + 1e-4f);
    }
  }
}

TEST(MotionSmoother, ABoxHeldOnOneAxisIsNotDrawnIntoTheStone) {
  // Standing on the ground, a falling speed is kept while the box does not move down: the
  // drawing must not sink and spring back at every step.
  MotionSmoother s;
  Vector2 pos{0, 1};
  float t = 0;
  for (int i = 1; i < 20; ++i) {
    pos.x += 0.1f;
    for (int f = 0; f < 2; ++f) {
      Vector2 d = s.Update(Mode::extrapolate, pos, {5.0f, -3.0f}, i, t);
      EXPECT_EQ(d.y, 1.0f);
      t += kFrame;
    }
  }
}

TEST(MotionSmoother, SettingNames) {
  EXPECT_EQ(MotionSmoother::ModeNamed("off"), Mode::off);
  EXPECT_EQ(MotionSmoother::ModeNamed("extrapolate"), Mode::extrapolate);
  EXPECT_EQ(MotionSmoother::ModeNamed("interpolate"), Mode::interpolate);
}

}  // namespace
