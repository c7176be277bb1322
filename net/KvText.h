#pragma once
// The key:value text served at the version-check URL: lines split at every line feed, each
// non-empty line split at its first colon. A line without a colon, or whose first colon is its
// first or last character, is logged ("parse update kv err:") and skipped; a later line with
// the same key replaces the earlier value. Nothing is trimmed: a carriage return before the
// line feed stays at the end of its value, as the servers in use have always been read.
#include <map>
#include <string>
#include <string_view>

class KvText {
 public:
  static std::map<std::string, std::string> Parse(std::string_view text);
};
