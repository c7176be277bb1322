#include "engine/render/Sprite.h"

#include <optional>
#include <string>

#include <SDL.h>
#include <SDL_image.h>

#include "base/FileReader.h"
#include "base/Log.h"

std::shared_ptr<Sprite> Sprite::FromFile(const std::filesystem::path& file, float pixelsPerUnit) {
  // Through the bounded reader: a FIFO or a device in place of a picture must not block or
  // fill the memory. A missing file is the caller's to report.
  std::string bytes;
  std::string why;
  FileReader::Failure failure;
  if (!FileReader::ReadAll(file.string(), FileReader::kAssetLimit, bytes, why, &failure)) {
    if (failure != FileReader::Failure::kMissing) Log::Error("Sprite {0}: cannot be read: {1}", file.string(), why);
    return nullptr;
  }
  SDL_RWops* rw = SDL_RWFromConstMem(bytes.data(), static_cast<int>(bytes.size()));
  if (!rw) return nullptr;
  // The type from the name's extension, as loading by name does.
  std::string type = file.extension().string();
  if (!type.empty()) type.erase(0, 1);
  SDL_Surface* loaded = IMG_LoadTyped_RW(rw, 1, type.empty() ? nullptr : type.c_str());
  if (!loaded) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_ARGB8888, 0);
  SDL_FreeSurface(loaded);
  if (!rgba) return nullptr;
  return std::make_shared<Sprite>(rgba, pixelsPerUnit);
}

std::shared_ptr<Sprite> Sprite::Square(float pixelsPerUnit) {
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 1, 1, 32, SDL_PIXELFORMAT_ARGB8888);
  if (!s) return nullptr;
  SDL_FillRect(s, nullptr, SDL_MapRGBA(s->format, 255, 255, 255, 255));
  return std::make_shared<Sprite>(s, pixelsPerUnit);
}

Sprite::Sprite(SDL_Surface* surface, float pixelsPerUnit)
    : surface_(surface), pixelsPerUnit_(pixelsPerUnit > 0.0f ? pixelsPerUnit : 100.0f) {
  if (!surface_) return;
  if (surface_->format->format != SDL_PIXELFORMAT_ARGB8888) {
    // Made elsewhere in another format: drawn from ARGB8888 like every other.
    if (SDL_Surface* argb = SDL_ConvertSurfaceFormat(surface_, SDL_PIXELFORMAT_ARGB8888, 0)) {
      SDL_FreeSurface(surface_);
      surface_ = argb;
    }
  }
  opaque_ = true;
  if (surface_->format->Amask == 0) return;
  SDL_LockSurface(surface_);
  for (int y = 0; y < surface_->h && opaque_; ++y) {
    const Uint32* row =
        reinterpret_cast<const Uint32*>(static_cast<const Uint8*>(surface_->pixels) + y * surface_->pitch);
    for (int x = 0; x < surface_->w; ++x)
      if ((row[x] & surface_->format->Amask) != surface_->format->Amask) {
        opaque_ = false;
        break;
      }
  }
  SDL_UnlockSurface(surface_);
}

Sprite::~Sprite() {
  if (surface_) SDL_FreeSurface(surface_);
}

int Sprite::width() const { return surface_ ? surface_->w : 0; }
int Sprite::height() const { return surface_ ? surface_->h : 0; }
