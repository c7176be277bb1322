#pragma once
// A sprite image: the pixels of a PNG and how many of them make one world unit. The
// built-in "builtin/square" is one white pixel, so at 100 pixels per unit it is a square
// one hundredth of a unit wide that a renderer's colour and scale turn into any rectangle.
// Pixels are kept as ARGB8888, the format SDL's fast blitters serve; a sprite whose every
// pixel is opaque is drawn without blending.
#include <filesystem>
#include <memory>

struct SDL_Surface;

class Sprite {
 public:
  static constexpr const char* kSquarePath = "builtin/square";

  static std::shared_ptr<Sprite> FromFile(const std::filesystem::path& file, float pixelsPerUnit);
  static std::shared_ptr<Sprite> Square(float pixelsPerUnit);
  // Takes ownership of surface.
  Sprite(SDL_Surface* surface, float pixelsPerUnit);
  ~Sprite();
  Sprite(const Sprite&) = delete;
  Sprite& operator=(const Sprite&) = delete;

  SDL_Surface* surface() const { return surface_; }
  int width() const;
  int height() const;
  float pixelsPerUnit() const { return pixelsPerUnit_; }
  // Every pixel has full alpha.
  bool opaque() const { return opaque_; }
  // Size in world units.
  float worldWidth() const { return width() / pixelsPerUnit_; }
  float worldHeight() const { return height() / pixelsPerUnit_; }

 private:
  SDL_Surface* surface_;
  float pixelsPerUnit_;
  bool opaque_ = false;
};
