#pragma once
// One frame's picture as data: the background colour and the quads to paint over it, in
// painting order. Drawing components (see Drawable) write their quads into it every frame;
// FrameRenderer culls, batches and submits it, and the frame loop compares it with the last
// drawn one, so that an unchanged picture is never painted twice.
//
// How to draw something new (a component of your own):
//   class BoxOutline : public Drawable {
//     void Emit(DrawList& list, const DrawContext& ctx) override {
//       if (ctx.onCanvas) return;                 // world only
//       Quad q;                                   // texture null: a filled rectangle
//       q.dest = {x, y, w, h};                    // screen pixels, top left, y down
//       q.color = {255, 0, 0, 128};
//       q.blend = true;                           // false only for fully opaque pixels
//       q.order = sortingOrder;                   // world quads: higher draws on top
//       list.Add(q);
//     }
//   };
// A textured quad names a texture from ctx.cache (RenderCache::SpriteTexture for a Sprite,
// RenderCache::Text for a text) and, optionally, the source rectangle in its pixels. World
// quads are painted by order (equal orders in tree order), canvas quads in tree order above
// every world quad. Quads off the screen cost nothing: they are culled before submission.
#include <cstdint>
#include <vector>

#include <SDL_rect.h>

struct SDL_Texture;

// A colour as the renderer takes it, 0 ... 255 a channel.
struct Rgba8 {
  std::uint8_t r = 255;
  std::uint8_t g = 255;
  std::uint8_t b = 255;
  std::uint8_t a = 255;
  constexpr bool operator==(const Rgba8&) const = default;
};

struct Quad {
  SDL_Texture* texture = nullptr;  // null: a rectangle filled with `color`
  SDL_Rect source{0, 0, 0, 0};     // in the texture's pixels; empty: the whole texture
  SDL_FRect dest{0, 0, 0, 0};      // screen pixels, origin top left, y down
  Rgba8 color;                     // tints the texture (colour and alpha) or fills
  std::uint8_t flip = 0;           // SDL_RendererFlip bits
  bool blend = true;               // false: painted as it is, without blending (opaque)
  float angle = 0.0f;              // degrees, clockwise on the screen, about dest's centre
  int order = 0;                   // world quads: sorting order, higher on top

  bool operator==(const Quad& o) const;
};

class DrawList {
 public:
  Rgba8 background{0, 0, 0, 255};
  int width = 0;
  int height = 0;

  void Add(const Quad& quad) { quads_.push_back(quad); }
  const std::vector<Quad>& quads() const { return quads_; }
  std::size_t size() const { return quads_.size(); }
  // Empties the list, keeping its memory.
  void Clear();
  // Sorts the quads from `from` on by order, keeping the order of equal ones.
  void SortByOrder(std::size_t from);

  // The same picture: background, size and every quad alike.
  bool operator==(const DrawList& other) const;

 private:
  std::vector<Quad> quads_;
};
