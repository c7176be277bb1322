#include "engine/ui/GUI.h"

#include <SDL.h>

#include <vector>

#include "engine/scene/FrameLoop.h"
#include "engine/input/Input.h"
#include "engine/render/RenderCache.h"

namespace {
SDL_Renderer* renderer = nullptr;
RenderCache* cache = nullptr;
std::vector<Rect> drawing;   // buttons of the OnGUI pass under way
std::vector<Rect> lastDrawn;  // buttons of the last finished pass

void DrawText(Rect r, const std::string& text, int fontSize, Color color, int column) {
  if (!renderer || !cache || text.empty()) return;
  auto t = cache->Text(text, "", fontSize, static_cast<int>(r.width), column);
  if (!t.texture) return;
  float x = column == 1 ? r.x + (r.width - t.width) * 0.5f : r.x;
  float y = column == 1 ? r.y + (r.height - t.height) * 0.5f : r.y;
  SDL_FRect dst{x, y, static_cast<float>(t.width), static_cast<float>(t.height)};
  SDL_SetTextureColorMod(t.texture, color.R8(), color.G8(), color.B8());
  SDL_SetTextureAlphaMod(t.texture, color.A8());
  SDL_RenderCopyF(renderer, t.texture, nullptr, &dst);
}
}  // namespace

bool GUI::Button(Rect r, const std::string& text) {
  drawing.push_back(r);
  if (renderer) {
    SDL_FRect box{r.x, r.y, r.width, r.height};
    SDL_SetRenderDrawBlendMode(renderer, SDL_BLENDMODE_BLEND);
    SDL_SetRenderDrawColor(renderer, 40, 40, 40, 220);
    SDL_RenderFillRectF(renderer, &box);
    SDL_SetRenderDrawColor(renderer, 200, 200, 200, 255);
    SDL_RenderDrawRectF(renderer, &box);
    DrawText(r, text, 20, Color::white(), 1);
  }
  float screenH = static_cast<float>(FrameLoop::ScreenHeight());
  for (const Touch& t : Input::touches()) {
    if (t.phase != TouchPhase::Ended) continue;
    Vector2 p{t.position.x, screenH - t.position.y};  // touches are y up
    if (r.Contains(p)) return true;
  }
  return false;
}

void GUI::Label(Rect r, const std::string& text, int fontSize, Color color) {
  DrawText(r, text, fontSize, color, 0);
}

bool GUI::CoversPoint(Vector2 screenPoint) {
  Vector2 p{screenPoint.x, static_cast<float>(FrameLoop::ScreenHeight()) - screenPoint.y};
  for (const Rect& r : lastDrawn)
    if (r.Contains(p)) return true;
  return false;
}

void GUI::Begin(SDL_Renderer* r, RenderCache* c) {
  renderer = r;
  cache = c;
  drawing.clear();
}

void GUI::End() {
  renderer = nullptr;
  cache = nullptr;
  lastDrawn.swap(drawing);
  drawing.clear();
}

void GUI::Reset() {
  drawing.clear();
  lastDrawn.clear();
}
