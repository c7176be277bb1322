#include "base/FileReader.h"

#include <cstdio>
#include <memory>

std::optional<std::string> FileReader::ReadAll(const std::string& path) {
  // C streams rather than iostreams: reading a folder through a stream buffer throws from
  // inside the library instead of reporting a failure, and a pipe must work too.
  std::unique_ptr<std::FILE, int (*)(std::FILE*)> file(std::fopen(path.c_str(), "rb"), &std::fclose);
  if (!file) return std::nullopt;
  std::string bytes;
  char buf[65536];
  size_t n;
  while ((n = std::fread(buf, 1, sizeof buf, file.get())) > 0) bytes.append(buf, n);
  if (std::ferror(file.get())) return std::nullopt;
  return bytes;
}
