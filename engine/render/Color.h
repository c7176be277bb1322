#pragma once
// An RGBA colour of four floats in 0 ... 1, alpha included.
#include <cstdint>
#include <optional>
#include <string_view>

struct Color {
  float r = 1.0f;
  float g = 1.0f;
  float b = 1.0f;
  float a = 1.0f;

  constexpr bool operator==(const Color&) const = default;

  static constexpr Color white() { return {1, 1, 1, 1}; }
  static constexpr Color black() { return {0, 0, 0, 1}; }
  static constexpr Color clear() { return {0, 0, 0, 0}; }

  // 0 ... 255 per channel, rounded and clamped, for the renderer.
  std::uint8_t R8() const { return To8(r); }
  std::uint8_t G8() const { return To8(g); }
  std::uint8_t B8() const { return To8(b); }
  std::uint8_t A8() const { return To8(a); }

  // "#rrggbb" or "#rrggbbaa"; nothing for anything else.
  static std::optional<Color> FromHex(std::string_view text);

 private:
  static std::uint8_t To8(float v) {
    if (!(v > 0.0f)) return 0;
    if (v >= 1.0f) return 255;
    return static_cast<std::uint8_t>(v * 255.0f + 0.5f);
  }
};
