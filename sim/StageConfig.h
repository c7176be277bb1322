#pragma once
// The camera limits a level carries: how far the camera may follow the local player.
struct StageConfig {
  float top = 4.0f;
  float bottom = 2.0f;
  float left = -2.0f;
  float right = 1.0f;
};
