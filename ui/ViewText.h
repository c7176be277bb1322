#pragma once
// The user-facing texts of the views, by string-table key. The views sit below the session
// layer that owns the string table, so the session installs the lookup when the application
// root is made; before that a key reads as the empty text.
#include <functional>
#include <string>
#include <string_view>

class ViewText {
 public:
  static inline std::function<std::string(std::string_view key)> lookup;

  static std::string Get(std::string_view key) { return lookup ? lookup(key) : std::string(); }
};
