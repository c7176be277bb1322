#pragma once
// A position or scale in the object tree. z only orders nothing and is kept for the camera
// offset that game code works with; drawing uses x and y.
#include "engine/scene/Vector2.h"

struct Vector3 {
  float x = 0.0f;
  float y = 0.0f;
  float z = 0.0f;

  constexpr Vector3() = default;
  constexpr Vector3(float x_, float y_, float z_ = 0.0f) : x(x_), y(y_), z(z_) {}

  constexpr Vector3 operator+(Vector3 o) const { return {x + o.x, y + o.y, z + o.z}; }
  constexpr Vector3 operator-(Vector3 o) const { return {x - o.x, y - o.y, z - o.z}; }
  constexpr Vector3 operator*(float s) const { return {x * s, y * s, z * s}; }
  constexpr Vector2 xy() const { return {x, y}; }
  constexpr bool operator==(const Vector3&) const = default;

  static constexpr Vector3 one() { return {1.0f, 1.0f, 1.0f}; }
};
