// Fuzz target: the client's settings file (settings.json) as Open reads it. A file that opens
// saves and opens again with the same text; one that does not is set aside (never lost) and
// leaves empty settings that still save.
#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

#include <unistd.h>

#include "engine/platform/Settings.h"
#include "tests/fuzz/FuzzInputs.h"

namespace fs = std::filesystem;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const fs::path dir = fs::temp_directory_path() / ("bp-fuzz-settings-" + std::to_string(::getpid()));
  fs::remove_all(dir);
  fs::create_directories(dir);
  const fs::path file = dir / "settings.json";
  {
    std::ofstream out(file, std::ios::binary);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
  }
  auto read = [&] {
    std::ifstream in(file, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  };
  Settings s;
  int lines = 0;
  const bool opened = s.Open(file.string(), [&](const std::string&) { ++lines; });
  if (!opened) {
    FuzzInputs::Check(lines >= 1);  // said, at least once
    bool setAside = false;
    for (const auto& e : fs::directory_iterator(dir))
      setAside |= e.path().filename().string().rfind("settings.json.damaged-", 0) == 0;
    FuzzInputs::Check(setAside);
  }
  // A value of plain text (what the game stores); bytes that are no UTF-8 are saved replaced.
  std::string value;
  for (size_t i = 0; i < std::min<size_t>(size, 8); ++i) value += "0123456789abcdef"[data[i] % 16];
  s.SetString("fuzz.key", value);
  FuzzInputs::Check(s.Save());
  const std::string saved = read();
  Settings again;
  FuzzInputs::Check(again.Open(file.string(), [](const std::string&) {}));
  FuzzInputs::Check(again.GetString("fuzz.key") == s.GetString("fuzz.key"));
  FuzzInputs::Check(again.Save() && read() == saved);
  fs::remove_all(dir);
  return 0;
}
