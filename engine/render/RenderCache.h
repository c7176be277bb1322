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

  // A square of kTileSize pixels in one opaque colour (alpha ignored), made once per colour:
  // the software renderer blends a rectangle fastest as unscaled copies of it with an alpha
  // modulation (SDL's fill with blending goes pixel by pixel).
  static constexpr int kTileSize = 256;
  SDL_Texture* SolidTile(std::uint8_t r, std::uint8_t g, std::uint8_t b);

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
  std::map<std::uint32_t, SDL_Texture*> tiles_;
  long frame_ = 0;
  unsigned long dropped_ = 0;
};
