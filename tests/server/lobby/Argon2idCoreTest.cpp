#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include <argon2.h>
#include <gtest/gtest.h>

#include "server/lobby/Argon2Memory.h"
#include "server/lobby/Argon2idCore.h"

namespace {

std::vector<uint8_t> Pattern(size_t n, uint8_t seed) {
  std::vector<uint8_t> v(n);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<uint8_t>(seed + i * 151 + (i >> 3));  // zeros among them
  return v;
}

std::vector<Argon2idCore::Path> Paths() {
  std::vector<Argon2idCore::Path> paths{Argon2idCore::Path::Portable};
  if (Argon2idCore::HasAvx2()) paths.push_back(Argon2idCore::Path::Avx2);
  return paths;
}

const char* Name(Argon2idCore::Path p) { return p == Argon2idCore::Path::Avx2 ? "AVX2" : "portable"; }

struct Case {
  uint32_t t, m, p;
  size_t password, salt, out;
};

// Memory sizes with one lane and with several, sizes that are no multiple of 4 p (the lanes
// then use less), segments shorter and longer than the 128 references of one address block,
// tags shorter than libsodium's shortest digest and longer than one BLAKE2b digest.
constexpr Case kCases[] = {
    {1, 8, 1, 0, 8, 4},        {2, 8, 1, 5, 16, 32},      {1, 9, 1, 3, 8, 7},        {3, 16, 2, 128, 8, 15},
    {4, 37, 3, 64, 64, 16},    {2, 32, 4, 1, 12, 64},     {1, 256, 1, 1000, 16, 65}, {2, 1024, 2, 32, 32, 128},
    {3, 2049, 4, 10, 24, 100}, {1, 4101, 1, 17, 16, 33},  {2, 3000, 3, 200, 40, 31}, {4, 1030, 1, 8, 9, 127},
    {1, 8191, 2, 64, 16, 96},  {2, 65536, 1, 13, 16, 32},
};

TEST(Argon2idCoreTest, TagsEqualLibargon2sOnEveryPath) {
  Argon2Memory memory;  // one memory for every case, as a hash thread keeps it
  for (const Argon2idCore::Path path : Paths()) {
    for (const Case& c : kCases) {
      SCOPED_TRACE(std::string(Name(path)) + " t=" + std::to_string(c.t) + " m=" + std::to_string(c.m) +
                   " p=" + std::to_string(c.p) + " password=" + std::to_string(c.password) +
                   " salt=" + std::to_string(c.salt) + " out=" + std::to_string(c.out));
      const auto pw = Pattern(c.password, 1);
      const auto salt = Pattern(c.salt, 77);
      std::vector<uint8_t> want(c.out), got(c.out, 0xaa);
      ASSERT_EQ(
          argon2id_hash_raw(c.t, c.m, c.p, pw.data(), pw.size(), salt.data(), salt.size(), want.data(), want.size()),
          ARGON2_OK);
      ASSERT_TRUE(Argon2idCore::Hash({c.t, c.m, c.p}, pw.data(), pw.size(), salt.data(), salt.size(), got.data(),
                                     got.size(), memory, path));
      EXPECT_EQ(got, want);
    }
  }
}

TEST(Argon2idCoreTest, ParametersOutOfRangeAreRefusedWithNothingWritten) {
  Argon2Memory memory;
  const auto salt = Pattern(16, 3);
  struct Bad {
    Argon2idCore::Params prm;
    size_t salt, out;
  };
  const Bad bad[] = {
      {{0, 64, 1}, 16, 32},         // no pass
      {{1, 64, 0}, 16, 32},         // no lane
      {{1, 15, 2}, 16, 32},         // under 8 KiB a lane
      {{1, 64, 1u << 24}, 16, 32},  // too many lanes
      {{1, 64, 1}, 7, 32},          // short salt
      {{1, 64, 1}, 16, 3},          // short tag
  };
  for (const Bad& b : bad) {
    std::vector<uint8_t> out(std::max<size_t>(b.out, 1), 0xaa);
    EXPECT_FALSE(
        Argon2idCore::Hash(b.prm, "pw", 2, salt.data(), b.salt, out.data(), b.out, memory, Argon2idCore::Path::Best))
        << "t=" << b.prm.t << " m=" << b.prm.m << " p=" << b.prm.p << " salt=" << b.salt << " out=" << b.out;
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](uint8_t x) { return x == 0xaa; }));
  }
}

TEST(Argon2idCoreTest, WipeLeavesNoBlockOfTheLastHash) {
  Argon2Memory memory;
  const auto salt = Pattern(16, 5);
  uint8_t out[32];
  ASSERT_TRUE(Argon2idCore::Hash({1, 2048, 2}, "pw", 2, salt.data(), salt.size(), out, sizeof out, memory));
  const uint8_t* blocks = memory.Get(2048 * 1024);
  EXPECT_TRUE(std::any_of(blocks, blocks + 2048 * 1024, [](uint8_t x) { return x != 0; }));
  memory.Wipe();
  blocks = memory.Get(2048 * 1024);
  EXPECT_TRUE(std::all_of(blocks, blocks + 2048 * 1024, [](uint8_t x) { return x == 0; }));
  // Kept for the next hash; a trim below its size gives it back.
  EXPECT_EQ(memory.Get(1024), blocks);
  memory.Trim(0);
  EXPECT_EQ(memory.Size(), 0u);
}

}  // namespace
