#include "engine/render/Sprite.h"

#include <SDL.h>
#include <SDL_image.h>

#include "base/Log.h"

std::shared_ptr<Sprite> Sprite::FromFile(const std::filesystem::path& file, float pixelsPerUnit) {
  SDL_Surface* loaded = IMG_Load(file.c_str());
  if (!loaded) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return nullptr;
  return std::make_shared<Sprite>(rgba, pixelsPerUnit);
}

std::shared_ptr<Sprite> Sprite::Square(float pixelsPerUnit) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_RGBA32);
  if (!s) return nullptr;
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
  return std::make_shared<Sprite>(s, pixelsPerUnit);
}

Sprite::Sprite(SDL_Surface* surface, float pixelsPerUnit)
    : surface_(surface), pixelsPerUnit_(pixelsPerUnit > 0.0f ? pixelsPerUnit : 100.0f) {}

Sprite::~Sprite() {
  if (surface_) SDL_FreeSurface(surface_);
}

int Sprite::width() const { return surface_ ? surface_->w : 0; }
int Sprite::height() const { return surface_ ? surface_->h : 0; }
