// The match as a player hears it: the real program headless with SDL's disk audio driver
// writing the mixed output to a file as it plays (44100 Hz stereo 16-bit), silent while a
// player stands and not once a jump is made.
#include <chrono>
#include <cstdint>
#include <fstream>
#include <sstream>
#include <vector>

#include <gtest/gtest.h>

#include "tests/support/ChildProcess.h"
#include "tests/support/TempDir.h"

namespace {
constexpr int kBytesPerSecond = 44100 * 2 * 2;

std::vector<int16_t> Samples(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::vector<int16_t> out;
  int16_t s;
  while (in.read(reinterpret_cast<char*>(&s), sizeof s)) out.push_back(s);
  return out;
}

// Loudest sample between `from` and `to` seconds before the end of the output.
int PeakBeforeEnd(const std::vector<int16_t>& s, double from, double to) {
  const double perSecond = kBytesPerSecond / 2.0;
  long a = static_cast<long>(s.size()) - static_cast<long>(from * perSecond);
  long b = static_cast<long>(s.size()) - static_cast<long>(to * perSecond);
  int peak = 0;
  for (long i = std::max(0L, a); i < std::max(0L, b); ++i)
    peak = std::max(peak, std::abs(static_cast<int>(s[static_cast<size_t>(i)])));
  return peak;
}

TEST(MatchSound, SilentWhileStandingAndAJumpIsHeard) {
  TempDir dir;
  std::string out = dir / "out.txt";
  std::string dump = dir / "audio.raw";
  ChildProcess game(
      {BP_BOXPARTY_EXE, "--headless", "--script", BP_SOURCE_DIR "/tests/data/match/JumpHeard.script", "--data-dir",
       dir.path, "--set", "DEBUG_IGNORE_RED_LIGHT=1", "--set", "MUSIC_VOLUME=0", "--set", "AUDIO_DUMP=" + dump},
      {{"BOXPARTY_START_SCENE", ""}, {"BOXPARTY_ASSETS", ""}}, out);
  ASSERT_TRUE(game.Started());
  ASSERT_EQ(game.Wait(std::chrono::seconds(60)), 0);
  std::vector<int16_t> s = Samples(dump);
  ASSERT_GT(s.size(), static_cast<size_t>(kBytesPerSecond)) << "the output of the whole run, played in real time";
  // The jump comes about a second before the end; the match's opening sound is long over
  // a second before it.
  EXPECT_LT(PeakBeforeEnd(s, 2.1, 1.25), 100) << "standing: silence";
  EXPECT_GT(PeakBeforeEnd(s, 1.2, 0.4), 2000) << "after the jump: its sound";
}

}  // namespace
