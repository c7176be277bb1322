#pragma once
// The backend without a display. It draws with SDL's software renderer into a surface in
// memory, and only when a frame is to be captured (screenshots); its input comes from
// whoever queues it into Input (the script runner, tests) and from the game pads SDL sees
// (real ones and the script's virtual ones). Needs no video driver.
#include <memory>

#include "engine/scene/Backend.h"

struct SDL_Surface;
class SdlPads;

class HeadlessBackend : public Backend {
 public:
  explicit HeadlessBackend(int width = 1920, int height = 1080);
  ~HeadlessBackend() override;
  HeadlessBackend(const HeadlessBackend&) = delete;
  HeadlessBackend& operator=(const HeadlessBackend&) = delete;

  void PollEvents() override;
  bool QuitRequested() const override { return quit_; }
  void RequestQuit() { quit_ = true; }
  int ScreenWidth() const override { return width_; }
  int ScreenHeight() const override { return height_; }
  SDL_Renderer* Renderer() override { return renderer_; }
  bool DrawsEveryFrame() const override { return drawEveryFrame_; }
  void Present() override {}

  // Benchmarks and tests may draw every frame to measure or inspect it.
  void SetDrawEveryFrame(bool on) { drawEveryFrame_ = on; }
  // The surface the frames are drawn into (ARGB8888, the format SDL's fast blitters serve).
  SDL_Surface* surface() const { return surface_; }

 private:
  int width_;
  int height_;
  SDL_Surface* surface_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  std::unique_ptr<SdlPads> pads_;
  bool quit_ = false;
  bool drawEveryFrame_ = false;
};
