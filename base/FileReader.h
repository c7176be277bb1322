#pragma once
// Reads a whole file into memory. A path that names no readable file (missing, no permission,
// a folder) gives nothing: the caller reports it in its own words.
#include <optional>
#include <string>

class FileReader {
 public:
  static std::optional<std::string> ReadAll(const std::string& path);
};
