#pragma once
// The user-facing message texts by key, read once from the text asset "StringTable"
// (assets/StringTable.txt, UTF-8 with line feeds), and their English from "StringTable.en",
// used when the setting LANGUAGE is "en" (a key it lacks falls back to the Chinese text). One entry a line,
// "key=value", split at the first '='; a line that starts with "//", starts with '=' or holds none adds nothing; a
// later line with the same key replaces the earlier value; the two characters "\n" in a value stand for a line feed.
// Nothing is trimmed: a carriage return before the line feed stays part of the value. Main thread only.
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include <fmt/format.h>

#include "base/Log.h"

class StringTable {
 public:
  using Dict = std::map<std::string, std::string>;

  // Builds the table if it is not built yet.
  static void Init();
  // The text for `key`; the empty text, with the error line "StringTableGet Err,key:{0}",
  // for a key the table does not hold.
  static std::string Get(std::string_view key);
  // The text for `key` with its numbered placeholders filled from `args`. A text whose
  // placeholders do not fit the arguments is returned as it stands, with one error line.
  template <class... Args>
  static std::string Format(std::string_view key, Args&&... args) {
    return FormatText(key, Get(key), std::forward<Args>(args)...);
  }
  // The same for a text at hand; `key` only names it in the error line.
  template <class... Args>
  static std::string FormatText(std::string_view key, const std::string& text, Args&&... args) {
    if constexpr (sizeof...(Args) == 0) {
      return text;  // shown as written, braces and all
    } else {
      try {
        return fmt::format(fmt::runtime(text), std::forward<Args>(args)...);
      } catch (const fmt::format_error& e) {
        Log::Err("StringTable format err,key:{0},v:{1},err:{2}", key, text, e.what());
        return text;
      }
    }
  }

  // The key whose text, in either language, is `text` (a label authored in a view
  // resource); none for a text of no key.
  static std::optional<std::string> KeyOf(std::string_view text);

  // The entries of a table text, by the rules above.
  static Dict Parse(std::string_view text);

 private:
  static const Dict& Table();
  static const Dict& EnglishTable();
};
