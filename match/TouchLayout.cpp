/*
 * Converts a button placement between settings text, thousandths of the screen and screen pixels,
 * and applies a pixel rectangle to a UI element. Parse checks only syntax and a coarse range;
 * ToScreen makes the placement fit. Thousandths count y down from the top and pixels count it up
 * from the bottom, so both conversions flip it.
 */
#include "match/TouchLayout.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <vector>

#include "engine/scene/Object.h"
#include "engine/ui/Canvas.h"
#include "engine/ui/RectTransform.h"

std::optional<TouchLayout::Thousandths> TouchLayout::Parse(const std::string& text) {
  std::vector<int> values;
  std::size_t start = 0;
  // A fifth value ends the loop, so "1,2,3,4,5" fails the count below. A trailing comma leaves
  // start equal to the size, which yields one more, empty part and a rejection.
  while (start <= text.size() && values.size() < 5) {
    std::size_t comma = text.find(',', start);
    if (comma == std::string::npos) comma = text.size();
    std::string part = text.substr(start, comma - start);
    start = comma + 1;
    std::size_t a = part.find_first_not_of(" \t");
    if (a == std::string::npos) return std::nullopt;
    part = part.substr(a, part.find_last_not_of(" \t") - a + 1);
    char* end = nullptr;
    long v = std::strtol(part.c_str(), &end, 10);
    // strtol saturates on overflow, so a huge number fails the range check too.
    if (!end || *end != '\0' || v < -100000 || v > 100000) return std::nullopt;
    values.push_back(static_cast<int>(v));
  }
  if (values.size() != 4) return std::nullopt;
  return Thousandths{values[0], values[1], values[2], values[3]};
}

Rect TouchLayout::ToScreen(const Thousandths& t, int screenWidth, int screenHeight) {
  float sw = static_cast<float>(std::max(screenWidth, 1));
  float sh = static_cast<float>(std::max(screenHeight, 1));
  float least = kMinShare * std::min(sw, sh);
  float w = std::clamp(static_cast<float>(t.w) / 1000.0f * sw, least, sw);
  float h = std::clamp(static_cast<float>(t.h) / 1000.0f * sh, least, sh);
  // The size is clamped first, so sw - w is never negative. At 1920 wide, x=950 and w=100 give
  // w=192 and left=1824, pulled back to 1728.
  float left = std::clamp(static_cast<float>(t.x) / 1000.0f * sw, 0.0f, sw - w);
  float top = std::clamp(static_cast<float>(t.y) / 1000.0f * sh, 0.0f, sh - h);
  return {left, sh - top - h, w, h};
}

TouchLayout::Thousandths TouchLayout::FromScreen(const Rect& r, int screenWidth, int screenHeight) {
  float sw = static_cast<float>(std::max(screenWidth, 1));
  float sh = static_cast<float>(std::max(screenHeight, 1));
  auto k = [](float v, float of) { return static_cast<int>(std::lround(v / of * 1000.0f)); };
  return {k(r.x, sw), k(sh - r.yMax(), sh), k(r.width, sw), k(r.height, sh)};
}

std::string TouchLayout::Format(const Thousandths& t) {
  return std::to_string(t.x) + "," + std::to_string(t.y) + "," + std::to_string(t.w) + "," + std::to_string(t.h);
}

void TouchLayout::Place(RectTransform& rt, const Rect& screenRect) {
  Vector2 lowerLeft = Canvas::ScreenToCanvas({screenRect.x, screenRect.y});
  Vector2 upperRight = Canvas::ScreenToCanvas({screenRect.xMax(), screenRect.yMax()});
  Rect parent = Canvas::CanvasRect();
  if (Object* p = rt.object()->parent())
    if (auto* prt = p->GetComponent<RectTransform>()) parent = prt->CanvasRect();
  // With anchors and pivot at the lower left, the position below is simply the offset from the
  // parent's corner.
  rt.anchorMin = {0.0f, 0.0f};
  rt.anchorMax = {0.0f, 0.0f};
  rt.pivot = {0.0f, 0.0f};
  rt.sizeDelta = {upperRight.x - lowerLeft.x, upperRight.y - lowerLeft.y};
  rt.SetAnchoredPosition({lowerLeft.x - parent.x, lowerLeft.y - parent.y});
}
