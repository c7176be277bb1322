#pragma once
// What the fuzz targets share: the property check, a bundled level and its committed frame stream, read once, a
// sink for the dumps, and the log kept quiet (a refused input logs one line per try).
#include <cstdio>
#include <cstdlib>
#include <string>

struct LevelData;

class FuzzInputs {
 public:
  // The first bundled level, as the loader reads it.
  static const LevelData& Level();
  // `steps` steps of `players` bytes each, drawn from the committed one-player stream.
  static std::string Frames(int players, int steps);
  // /dev/null, opened once.
  static std::FILE* Sink();
  // Switches the log's standard-error echo off (once).
  static void Quiet();
  // A broken property of the code under test: stops the run so that the input is kept.
  static void Check(bool ok) {
    if (!ok) std::abort();
  }
};
