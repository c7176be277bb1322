/*
 * Draws floats from a separately seeded engine per thread, without locking.
 */
#include "engine/platform/Random.h"

#include <random>

float Random::value() {
  static thread_local std::mt19937 engine{std::random_device{}()};
  return std::uniform_real_distribution<float>(0.0f, 1.0f)(engine);
}
