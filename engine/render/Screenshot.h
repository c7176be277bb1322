#pragma once
// Reads back what a renderer has drawn and writes it as a PNG (SDL_image). Works the same
// on the window's renderer and the headless software renderer.
#include <string>

struct SDL_Renderer;

class Screenshot {
 public:
  // Creates missing folders; false with an error line on failure.
  static bool Save(SDL_Renderer* renderer, int width, int height, const std::string& path);
};
