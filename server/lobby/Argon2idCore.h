#pragma once
// Argon2id (version 0x13) on the calling thread, in a working memory the caller keeps: the
// raw tag of a password, as every other Argon2id implementation computes it. The block
// compression runs on AVX2 where the processor has it (chosen at run time) and in portable
// 64-bit code elsewhere; H0 and the variable-length hash use libsodium's BLAKE2b. Any number
// of lanes is computed one after another on this thread. H0 and every intermediate digest
// are wiped after use; the memory's blocks are the caller's to wipe (Argon2Memory::Wipe).

#include <cstddef>
#include <cstdint>

class Argon2Memory;

class Argon2idCore {
 public:
  struct Params {
    uint32_t t = 0;  // passes
    uint32_t m = 0;  // memory in KiB
    uint32_t p = 0;  // lanes
  };
  // Best: AVX2 when the processor has it; the others force one path (tests, benchmarks).
  enum class Path { Best, Avx2, Portable };

  static bool HasAvx2();

  // Writes the tag of `password` to out[0..outLen). False, with nothing written, when the
  // parameters are out of Argon2's range (t >= 1, 1 <= p < 2^24, m >= 8 p, salt >= 8 bytes,
  // tag >= 4 bytes), the AVX2 path is asked for on a processor without it, or no memory.
  static bool Hash(const Params& params, const void* password, size_t passwordLen, const uint8_t* salt, size_t saltLen,
                   uint8_t* out, size_t outLen, Argon2Memory& memory, Path path = Path::Best);
};
