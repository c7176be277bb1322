/*
 * Holds the state of one OnGUI pass between Begin and End: where to draw and which button
 * rectangles were asked for. Button and Label add quads to the target list, and Button also tests
 * the touches that ended this frame. End publishes the rectangles, so CoversPoint answers for the
 * last finished pass and not the one under way.
 */
#include "engine/ui/GUI.h"

#include <vector>

#include <SDL.h>

#include "engine/input/Input.h"
#include "engine/render/DrawList.h"
#include "engine/render/RenderCache.h"
#include "engine/scene/FrameLoop.h"

namespace {
DrawList* target = nullptr;
RenderCache* cache = nullptr;
std::vector<Rect> drawing;    // buttons of the OnGUI pass under way
std::vector<Rect> lastDrawn;  // buttons of the last finished pass

void Fill(SDL_FRect dest, Rgba8 color) {
  Quad q;
  q.dest = dest;
  q.color = color;
  q.blend = color.a != 255;
  target->Add(q);
}

void DrawText(Rect r, const std::string& text, int fontSize, Color color, int column) {
  if (!target || !cache || text.empty()) return;
  // The rectangle's width is the wrap width. Column 1 centres the text both ways: 80 pixels of
  // text in a 200 pixel rectangle start 60 pixels in.
  auto t = cache->Text(text, "", fontSize, static_cast<int>(r.width), column);
  if (!t.texture) return;
  float x = column == 1 ? r.x + (r.width - t.width) * 0.5f : r.x;
  float y = column == 1 ? r.y + (r.height - t.height) * 0.5f : r.y;
  Quad q;
  q.texture = t.texture;
  q.dest = {x, y, static_cast<float>(t.width), static_cast<float>(t.height)};
  q.color = {color.R8(), color.G8(), color.B8(), color.A8()};
  target->Add(q);
}
}  // namespace

bool GUI::Button(Rect r, const std::string& text) {
  // Recorded even without a target, so CoversPoint also works after a frame that was not drawn.
  drawing.push_back(r);
  if (target) {
    Fill({r.x, r.y, r.width, r.height}, {40, 40, 40, 220});
    // The outline: one pixel inside the rectangle's edges.
    const Rgba8 edge{200, 200, 200, 255};
    Fill({r.x, r.y, r.width, 1}, edge);
    Fill({r.x, r.y + r.height - 1, r.width, 1}, edge);
    Fill({r.x, r.y, 1, r.height}, edge);
    Fill({r.x + r.width - 1, r.y, 1, r.height}, edge);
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

void GUI::Label(Rect r, const std::string& text, int fontSize, Color color) { DrawText(r, text, fontSize, color, 0); }

bool GUI::CoversPoint(Vector2 screenPoint) {
  Vector2 p{screenPoint.x, static_cast<float>(FrameLoop::ScreenHeight()) - screenPoint.y};
  for (const Rect& r : lastDrawn)
    if (r.Contains(p)) return true;
  return false;
}

void GUI::Begin(DrawList* list, RenderCache* c) {
  target = list;
  cache = c;
  drawing.clear();
}

void GUI::End() {
  target = nullptr;
  cache = nullptr;
  // Swapping hands over the finished pass and keeps both vectors' storage for reuse; the older
  // rectangles it brings back are then cleared.
  lastDrawn.swap(drawing);
  drawing.clear();
}

void GUI::Reset() {
  drawing.clear();
  lastDrawn.clear();
}
