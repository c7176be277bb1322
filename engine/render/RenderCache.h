#pragma once
// Textures made for one renderer: sprites, and rendered texts (white, tinted when drawn).
// Texts not drawn for a few seconds' worth of frames are dropped. Owned by the frame loop
// for the current backend, and destroyed before the backend's renderer.
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <tuple>

struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Surface;
struct SDL_Rect;
class Sprite;

class RenderCache {
 public:
  explicit RenderCache(SDL_Renderer* renderer);
  ~RenderCache();
  RenderCache(const RenderCache&) = delete;
  RenderCache& operator=(const RenderCache&) = delete;

  SDL_Texture* SpriteTexture(const std::shared_ptr<Sprite>& sprite);

  struct TextTexture {
    SDL_Texture* texture = nullptr;
    int width = 0;
    int height = 0;
  };
  // column: 0 left, 1 centre, 2 right, for the lines of a wrapped text.
  TextTexture Text(const std::string& text, const std::string& family, int pixelSize, int wrapWidth, int column);

  // A square of kTileSize pixels in one opaque colour (alpha ignored), made once per colour:
  // the software renderer blends a rectangle fastest as unscaled copies of it with an alpha
  // modulation (SDL's fill with blending goes pixel by pixel).
  static constexpr int kTileSize = 256;
  SDL_Texture* SolidTile(std::uint8_t r, std::uint8_t g, std::uint8_t b);

  // For the software renderer: `texture` (a sprite's or a text's, made here) cut to `source`
  // (empty: whole), scaled to w x h and tinted by `color` once, kept while it is used, so that
  // painting it is an unscaled copy without tinting, the blit SDL does fastest. Null when the
  // texture was not made here, or the cache holds its budget of pixels already.
  SDL_Texture* Prepared(SDL_Texture* texture, const SDL_Rect& source, int w, int h, std::uint8_t r, std::uint8_t g,
                        std::uint8_t b, std::uint8_t a, bool blend);

  // A text with a rim: the glyphs `outline` pixels off in eight directions in the rim's
  // colour (rgba), the white glyphs on top, as one texture `outline` pixels larger on every
  // side than the text's own. Made once, so that an outlined text costs one copy, as a plain
  // one does; drawn tinted, the glyphs take the tint and a black rim stays black.
  TextTexture OutlineText(const std::string& text, const std::string& family, int pixelSize, int wrapWidth, int column,
                          int outline, std::uint32_t rgba);

  void EndFrame();
  // Counts textures destroyed so far: a picture that named one must be painted again, since
  // its address may come back for another texture.
  unsigned long texturesDropped() const { return dropped_; }

 private:
  struct SpriteEntry {
    std::weak_ptr<Sprite> sprite;
    SDL_Texture* texture = nullptr;
  };
  struct TextEntry {
    TextTexture texture;
    long lastUsed = 0;
  };
  using TextKey = std::tuple<std::string, std::string, int, int, int>;

  SDL_Renderer* renderer_;
  std::map<const Sprite*, SpriteEntry> sprites_;
  std::map<TextKey, TextEntry> texts_;
  using OutlineKey = std::tuple<std::string, std::string, int, int, int, int, std::uint32_t>;
  std::map<OutlineKey, TextEntry> outlines_;
  // A texture of `surface`, which it keeps (as the source of prepared copies) or frees.
  TextTexture Adopt(SDL_Surface* surface);
  // Drops the entries not drawn for a few seconds' worth of frames, with their pixels.
  template <class Key>
  void DropUnused(std::map<Key, TextEntry>& entries);
  std::map<std::uint32_t, SDL_Texture*> tiles_;
  // The pixels of the textures made here (sprites' are the sprite's own, texts' kept here).
  std::map<SDL_Texture*, SDL_Surface*> sources_;
  using PreparedKey = std::tuple<SDL_Texture*, int, int, int, int, int, int, std::uint32_t, bool>;
  struct PreparedEntry {
    SDL_Texture* texture = nullptr;
    long lastUsed = 0;
    long pixels = 0;
  };
  std::map<PreparedKey, PreparedEntry> prepared_;
  long preparedPixels_ = 0;
  void Forget(SDL_Texture* texture);
  long frame_ = 0;
  unsigned long dropped_ = 0;
};
