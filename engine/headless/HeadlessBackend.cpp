/*
 * Sets up an in-memory surface, a software renderer on it and the pad reader, and takes them down
 * again in dependency order.
 */
#include "engine/headless/HeadlessBackend.h"

#include <SDL.h>

#include "base/Log.h"
#include "engine/render/FrameRenderer.h"
#include "engine/scene/FrameLoop.h"
#include "engine/sdl/SdlPads.h"

HeadlessBackend::HeadlessBackend(int width, int height) : width_(width), height_(height) {
  surface_ = SDL_CreateRGBSurfaceWithFormat(0, width, height, 32, SDL_PIXELFORMAT_ARGB8888);
  if (surface_) renderer_ = SDL_CreateSoftwareRenderer(surface_);
  if (renderer_) FrameRenderer::SetSoftwareTarget(renderer_, surface_);
  if (!renderer_) Log::Error("headless: no software renderer: {0}", SDL_GetError());
  // Signals belong to the program (the script runner stops on them), not to SDL's events.
  SDL_SetHint(SDL_HINT_NO_SIGNAL_HANDLERS, "1");
  pads_ = std::make_unique<SdlPads>();
}

void HeadlessBackend::PollEvents() { pads_->PollPadEvents(); }

HeadlessBackend::~HeadlessBackend() {
  // Cleared only if this backend is still the current one, so a backend installed later stays in
  // place.
  if (FrameLoop::backend() == this) FrameLoop::SetBackend(nullptr);
  pads_.reset();
  if (renderer_) FrameRenderer::SetSoftwareTarget(renderer_, nullptr);
  // The renderer draws into the surface, so it has to go before the surface is freed.
  if (renderer_) SDL_DestroyRenderer(renderer_);
  if (surface_) SDL_FreeSurface(surface_);
}
