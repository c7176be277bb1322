#pragma once
// Fonts found through fontconfig and opened with SDL_ttf, by family and pixel size. The
// default is the system's sans-serif Latin font (DejaVu Sans) with a CJK font (WenQuanYi
// Micro Hei) for texts holding characters the Latin font lacks, since the game's own texts
// are Chinese. With no font at all, text is not drawn and measures as an estimate.
// Main thread only.
#include <string>
#include <string_view>

#include "engine/scene/Vector2.h"

typedef struct _TTF_Font TTF_Font;

class FontLibrary {
 public:
  // The font to draw text with: family (empty: default) at pixelSize, switched to the CJK
  // font when the chosen one lacks a character of text. Null when no font could be opened.
  static TTF_Font* FontFor(std::string_view text, const std::string& family, int pixelSize);
  // Size of text at pixelSize, one line per line break, no wrapping.
  static Vector2 Measure(std::string_view text, const std::string& family, int pixelSize);
  // Closes every font (before TTF_Quit).
  static void CloseAll();
  // Closes every font and stops what FontFor started (SDL_ttf, fontconfig), so that nothing
  // of them outlives the engine; the next FontFor starts them again. Run by the engine's
  // destructor.
  static void Shutdown();
};
