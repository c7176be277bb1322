#include "engine/render/Screenshot.h"

#include <SDL.h>
#include <SDL_image.h>

#include <filesystem>

#include "base/Log.h"

bool Screenshot::Save(SDL_Renderer* renderer, int width, int height, const std::string& path) {
  std::error_code ec;
  std::filesystem::path file(path);
  if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), ec);
  SDL_Surface* shot = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_RGBA32);
  if (!shot) {
    Log::Error("screenshot {0}: {1}", path, SDL_GetError());
    return false;
  }
  bool ok = SDL_RenderReadPixels(renderer, nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch) == 0 &&
            IMG_SavePNG(shot, path.c_str()) == 0;
  if (!ok) Log::Error("screenshot {0}: {1}", path, SDL_GetError());
  SDL_FreeSurface(shot);
  if (ok) Log::Info("screenshot:{0}", path);
  return ok;
}
