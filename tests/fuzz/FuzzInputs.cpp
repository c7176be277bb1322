/*
 * Supplies the fuzz targets with fixed inputs, each set up on first use in a function-local static
 * and kept for the rest of the run. A level or frame stream that cannot be loaded aborts the
 * process.
 */
#include "tests/fuzz/FuzzInputs.h"

#include <cstdlib>

#include "base/FileReader.h"
#include "base/Log.h"
#include "sim/level/LevelLoader.h"

namespace {

const std::string& Stream() {
  static const std::string bytes = [] {
    std::string file;
    std::string why;
    if (!FileReader::ReadAll(BP_SOURCE_DIR "/tests/data/stage/stage_0.frames", FileReader::kFramesLimit, file, why) ||
        file.empty()) {
      std::fprintf(stderr, "fuzz: cannot read the committed frame stream: %s\n", why.c_str());
      std::abort();
    }
    return file;
  }();
  return bytes;
}

}  // namespace

const LevelData& FuzzInputs::Level() {
  static const LevelData level = [] {
    auto loaded = LevelLoader::Load(BP_SOURCE_DIR "/assets/stage/stage_0.json");
    if (!loaded) std::abort();
    return *loaded;
  }();
  return level;
}

std::string FuzzInputs::Frames(int players, int steps) {
  const std::string& stream = Stream();
  std::string frames;
  frames.reserve(static_cast<size_t>(players) * static_cast<size_t>(steps));
  // Every player plays the stream from its own offset, so that they do not move as one.
  for (int step = 0; step < steps; ++step) {
    // With three players, step 0 takes bytes 0, 7 and 14 and step 1 takes 1, 8 and 15, wrapping at
    // the end. The modulo needs a stream that is not empty, which Stream ensures.
    for (int p = 0; p < players; ++p) frames.push_back(stream[(static_cast<size_t>(step) + 7u * p) % stream.size()]);
  }
  return frames;
}

std::FILE* FuzzInputs::Sink() {
  static std::FILE* sink = std::fopen("/dev/null", "w");
  return sink;
}

void FuzzInputs::Quiet() {
  static const bool once = (Log::SetEcho(false), true);
  (void)once;
}
