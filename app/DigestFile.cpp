/*
 * Turns world digest reports into text and back, one report a line. Parse cuts the text at
 * newlines, splits each line into words and converts each word strictly; the first bad line ends
 * the parse with its number. Line writes what Parse accepts, provided the frame is at least 1 and
 * the slot within 0...255.
 */
#include "app/DigestFile.h"

#include <charconv>

#include <fmt/format.h>

namespace {

// The length is checked first because from_chars would take fewer digits; sixteen fill 64 bits
// exactly, so nothing overflows.
bool ParseHex(std::string_view word, uint64_t& out) {
  if (word.size() != 16) return false;
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), out, 16);
  return ec == std::errc() && ptr == word.data() + word.size();
}

bool ParseInt(std::string_view word, int& out) {
  auto [ptr, ec] = std::from_chars(word.data(), word.data() + word.size(), out);
  // The whole word must be used up: "12a" stops at the 'a' and fails. A minus sign passes, so
  // callers check the range.
  return !word.empty() && ec == std::errc() && ptr == word.data() + word.size();
}

// The words are views into `line`, valid only as long as its text. '\r' counts as a blank, so CRLF
// files parse alike.
std::vector<std::string_view> Words(std::string_view line) {
  std::vector<std::string_view> words;
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && (line[i] == ' ' || line[i] == '\t' || line[i] == '\r')) ++i;
    size_t start = i;
    while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r') ++i;
    if (i > start) words.push_back(line.substr(start, i - start));
  }
  return words;
}

}  // namespace

bool DigestFile::Parse(const std::string& text, std::vector<Entry>& entries, std::string& error) {
  entries.clear();
  std::string_view rest(text);
  int lineNo = 0;
  while (!rest.empty()) {
    size_t nl = rest.find('\n');
    std::string_view line = rest.substr(0, nl);
    rest = nl == std::string_view::npos ? std::string_view{} : rest.substr(nl + 1);
    // Counted before the skip below, so blank and comment lines keep the reported number true.
    ++lineNo;
    std::vector<std::string_view> w = Words(line);
    if (w.empty() || w[0].front() == '#') continue;
    // Emptying the entries keeps a caller from using the good lines before a bad one.
    auto fail = [&](const char* what) {
      error = fmt::format("line {}: {}", lineNo, what);
      entries.clear();
      return false;
    };
    if (w.size() != 3 && w.size() != 3 + WorldDigest::kSections)
      return fail("expected a frame, a slot and a digest, optionally followed by 5 section digests");
    Entry e;
    if (!ParseInt(w[0], e.frame) || e.frame < 1) return fail("the frame is not a whole number above 0");
    if (!ParseInt(w[1], e.slot) || e.slot < 0 || e.slot > 255) return fail("the slot is not a number in 0...255");
    if (!ParseHex(w[2], e.value.digest)) return fail("the digest is not 16 hex digits");
    if (w.size() > 3) {
      e.hasSections = true;
      for (int s = 0; s < WorldDigest::kSections; ++s) {
        if (!ParseHex(w[3 + static_cast<size_t>(s)], e.value.sections[static_cast<size_t>(s)]))
          return fail("a section digest is not 16 hex digits");
      }
    }
    entries.push_back(e);
  }
  return true;
}

std::string DigestFile::Line(int frame, int slot, const WorldDigest::Value& value, bool withSections) {
  std::string line = fmt::format("{} {} {:016x}", frame, slot, value.digest);
  if (withSections) {
    for (uint64_t s : value.sections) line += fmt::format(" {:016x}", s);
  }
  line += '\n';
  return line;
}
