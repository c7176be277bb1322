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
  TextTexture Text(const std::string& text, const std::string& family, int pixelSize, int wrapWidth,
                   int column);

  // A text with a rim: the glyphs `outline` pixels off in eight directions in the rim's
  // colour (rgba), the white glyphs on top, as one texture `outline` pixels larger on every
  // side than the text's own. Made once, so that an outlined text costs one copy, as a plain
  // one does; drawn tinted, the glyphs take the tint and a black rim stays black.
  TextTexture OutlineText(const std::string& text, const std::string& family, int pixelSize, int wrapWidth,
                          int column, int outline, std::uint32_t rgba);

  void EndFrame();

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
  long frame_ = 0;
};
