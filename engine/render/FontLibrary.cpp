/*
 * Turns a family name into a font file through fontconfig, opens that file with SDL_ttf at the
 * wanted size, and keeps both results in one shared State. FontFor runs this path for the chosen
 * family and, if a character is missing, again for the Chinese fallback; Measure uses the same
 * choice, so sizes match the font FontFor returns. SDL_ttf and fontconfig start on first need and
 * stop in Shutdown, which clears the caches so that a later call can begin again.
 */
#include "engine/render/FontLibrary.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <utility>

#include <SDL_ttf.h>
#include <fontconfig/fontconfig.h>

#include "base/Log.h"

namespace {
struct State {
  bool ttfReady = false;
  bool ttfStartedHere = false;  // TTF_Init was ours, so TTF_Quit is too
  bool fcStarted = false;
  std::map<std::string, std::string> pathOfPattern;       // fontconfig pattern -> file
  std::map<std::pair<std::string, int>, TTF_Font*> open;  // (file, size) -> font
  bool warned = false;
};

State& S() {
  static State state;
  return state;
}

bool EnsureTtf() {
  State& s = S();
  if (s.ttfReady) return true;
  // When other code has already started SDL_ttf, ttfStartedHere stays false and Shutdown leaves
  // the library running.
  if (!TTF_WasInit()) {
    if (TTF_Init() != 0) {
      if (!s.warned) Log::Error("fonts: SDL_ttf did not start: {0}", TTF_GetError());
      s.warned = true;
      return false;
    }
    s.ttfStartedHere = true;
  }
  s.ttfReady = true;
  return true;
}

std::string FindFile(const std::string& pattern) {
  State& s = S();
  if (auto it = s.pathOfPattern.find(pattern); it != s.pathOfPattern.end()) return it->second;
  std::string file;
  if (s.fcStarted || FcInit()) {
    s.fcStarted = true;
    FcPattern* pat = FcNameParse(reinterpret_cast<const FcChar8*>(pattern.c_str()));
    if (pat) {
      FcConfigSubstitute(nullptr, pat, FcMatchPattern);
      FcDefaultSubstitute(pat);
      FcResult result;
      FcPattern* match = FcFontMatch(nullptr, pat, &result);
      FcChar8* path = nullptr;
      // The path points into match's own storage, so it is copied before match is destroyed.
      if (match && FcPatternGetString(match, FC_FILE, 0, &path) == FcResultMatch) file = reinterpret_cast<char*>(path);
      if (match) FcPatternDestroy(match);
      FcPatternDestroy(pat);
    }
  }
  if (file.empty()) Log::Error("fonts: no font for {0}", pattern);
  // An empty result is cached too: a pattern without a font is searched and logged once, until
  // Shutdown clears the map.
  s.pathOfPattern[pattern] = file;
  return file;
}

TTF_Font* Open(const std::string& file, int size) {
  if (file.empty() || size <= 0 || !EnsureTtf()) return nullptr;
  State& s = S();
  // Clamped before the key is made, so sizes 600 and 800 share the one font opened at 512.
  size = std::min(size, 512);
  auto key = std::make_pair(file, size);
  if (auto it = s.open.find(key); it != s.open.end()) return it->second;
  // This frees every open font, so a TTF_Font pointer kept from an earlier call is no longer valid
  // afterwards.
  if (s.open.size() > 96) FontLibrary::CloseAll();  // many sizes seen: start over
  if (!EnsureTtf()) return nullptr;
  TTF_Font* font = TTF_OpenFont(file.c_str(), size);
  if (!font) Log::Error("fonts: cannot open {0}: {1}", file, TTF_GetError());
  // A null is stored as well, so a file that fails to open is not retried until CloseAll.
  s.open[key] = font;
  return font;
}

// Decodes UTF-8; a broken byte counts as one unknown character.
template <class Fn>
void ForEachCodepoint(std::string_view text, Fn&& fn) {
  for (std::size_t i = 0; i < text.size();) {
    unsigned char c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length, and the mask below strips its marker bits. E4 BD A0: E4 >> 4
    // is 14, so three bytes; E4 & 0F is 4, and adding six bits from each of the others gives
    // U+4F60.
    int len = c < 0x80 ? 1 : (c >> 5) == 6 ? 2 : (c >> 4) == 14 ? 3 : (c >> 3) == 30 ? 4 : 1;
    std::uint32_t cp = len == 1 ? c : c & (0x7F >> len);
    for (int k = 1; k < len && i + k < text.size(); ++k)
      cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3F);
    fn(cp);
    i += len;
  }
}

bool Covers(TTF_Font* font, std::string_view text) {
  bool all = true;
  ForEachCodepoint(text, [&](std::uint32_t cp) {
    // Control characters are skipped; otherwise a line break alone could push a Latin text to the
    // fallback font.
    if (cp >= 0x20 && cp != 0x7F && all && !TTF_GlyphIsProvided32(font, cp)) all = false;
  });
  return all;
}
}  // namespace

TTF_Font* FontLibrary::FontFor(std::string_view text, const std::string& family, int pixelSize) {
  TTF_Font* main = Open(FindFile(family.empty() ? "DejaVu Sans" : family), pixelSize);
  if (main && Covers(main, text)) return main;
  TTF_Font* cjk = Open(FindFile("sans-serif:lang=zh-cn"), pixelSize);
  return cjk ? cjk : main;
}

Vector2 FontLibrary::Measure(std::string_view text, const std::string& family, int pixelSize) {
  if (text.empty() || pixelSize <= 0) return {0, 0};
  TTF_Font* font = FontFor(text, family, pixelSize);
  int lines = 0;
  int widest = 0;
  std::size_t start = 0;
  // The <= lets a trailing line break count as one more, empty line: "a\n" measures two lines
  // high.
  while (start <= text.size()) {
    std::size_t end = text.find('\n', start);
    if (end == std::string_view::npos) end = text.size();
    std::string line(text.substr(start, end - start));
    int w = 0, h = 0;
    if (font && !line.empty()) {
      TTF_SizeUTF8(font, line.c_str(), &w, &h);
    } else if (!font) {
      w = static_cast<int>(std::lround(line.size() * pixelSize * 0.5));
    }
    widest = std::max(widest, w);
    ++lines;
    start = end + 1;
  }
  float lineHeight = font ? static_cast<float>(TTF_FontLineSkip(font)) : pixelSize * 1.2f;
  return {static_cast<float>(widest), lineHeight * lines};
}

void FontLibrary::CloseAll() {
  State& s = S();
  for (auto& [key, font] : s.open)
    if (font) TTF_CloseFont(font);
  s.open.clear();
}

void FontLibrary::Shutdown() {
  State& s = S();
  CloseAll();
  // Comes after CloseAll, since fonts must be closed while SDL_ttf is still running.
  if (s.ttfStartedHere && TTF_WasInit()) TTF_Quit();
  s.ttfStartedHere = false;
  s.ttfReady = false;
  s.pathOfPattern.clear();
  // Every pattern FindFile made is destroyed already, so fontconfig holds nothing of ours.
  if (s.fcStarted) FcFini();
  s.fcStarted = false;
}
