// Without libFuzzer (any build but the sanitizer one) a fuzz target is a program that runs
// it once on every file it is given (a folder: on every file in it, in name order), so that
// the committed corpus is replayed by every build.
//
//   bp_fuzz_<target> FILE_OR_FOLDER...
#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "base/FileReader.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size);

int main(int argc, char** argv) {
  std::vector<std::string> files;
  for (int i = 1; i < argc; ++i) {
    std::error_code ec;
    if (!std::filesystem::is_directory(argv[i], ec)) {
      files.push_back(argv[i]);
      continue;
    }
    std::vector<std::string> inFolder;
    for (const auto& entry : std::filesystem::directory_iterator(argv[i])) inFolder.push_back(entry.path().string());
    std::sort(inFolder.begin(), inFolder.end());
    files.insert(files.end(), inFolder.begin(), inFolder.end());
  }
  for (const std::string& path : files) {
    std::string bytes;
    std::string why;
    if (!FileReader::ReadAll(path, FileReader::kLevelLimit, bytes, why)) {
      std::fprintf(stderr, "cannot read %s: %s\n", path.c_str(), why.c_str());
      return 2;
    }
    LLVMFuzzerTestOneInput(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size());
  }
  std::printf("ran %zu inputs\n", files.size());
  return files.empty() ? 1 : 0;
}
