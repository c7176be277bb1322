#include "server/lobby/Argon2idCore.h"

#include <bit>
#include <cstring>
#include <initializer_list>

#include <sodium.h>
#if defined(__x86_64__)
#include <immintrin.h>
#define BP_ARGON2_AVX2 1
#endif

#include "server/lobby/Argon2Memory.h"

static_assert(std::endian::native == std::endian::little, "blocks are read and written as little-endian words");

namespace {

constexpr uint32_t kVersion = 0x13;
constexpr uint32_t kTypeId = 2;  // Argon2id
constexpr uint32_t kSlices = 4;  // synchronisation points per pass
constexpr size_t kBlockBytes = 1024;
constexpr size_t kWords = kBlockBytes / 8;
constexpr size_t kAddressesPerBlock = kWords;

struct alignas(64) Block {
  uint64_t v[kWords];
};

void StoreLe32(uint8_t* p, uint32_t x) {
  p[0] = static_cast<uint8_t>(x);
  p[1] = static_cast<uint8_t>(x >> 8);
  p[2] = static_cast<uint8_t>(x >> 16);
  p[3] = static_cast<uint8_t>(x >> 24);
}

struct Bytes {
  const void* data;
  size_t size;
};

// BLAKE2b with an `outLen`-byte digest (1..64) of the concatenated parts. libsodium's public
// initialiser takes digests of 16 bytes or more only, while an Argon2 tag may be 4..15 bytes:
// such a digest differs from a 16-byte one only in the digest length mixed into the first word
// of the state (BLAKE2b's parameter block), so that word is corrected after the initialiser.
// The tests compare short tags with libargon2's.
void Blake2b(uint8_t* out, size_t outLen, std::initializer_list<Bytes> parts) {
  crypto_generichash_blake2b_state st;
  const size_t initLen = outLen < crypto_generichash_blake2b_BYTES_MIN ? crypto_generichash_blake2b_BYTES_MIN : outLen;
  crypto_generichash_blake2b_init(&st, nullptr, 0, initLen);
  if (initLen != outLen) {
    uint64_t h0;
    std::memcpy(&h0, &st, sizeof h0);
    h0 ^= static_cast<uint64_t>(initLen ^ outLen);
    std::memcpy(&st, &h0, sizeof h0);
  }
  for (const Bytes& b : parts)
    crypto_generichash_blake2b_update(&st, static_cast<const unsigned char*>(b.data), b.size);
  crypto_generichash_blake2b_final(&st, out, outLen);
  sodium_memzero(&st, sizeof st);
}

// H': a digest of any length of `in`, chained from 64-byte BLAKE2b digests beyond 64 bytes.
void HashLong(uint8_t* out, size_t outLen, const void* in, size_t inLen) {
  uint8_t len[4];
  StoreLe32(len, static_cast<uint32_t>(outLen));
  if (outLen <= 64) {
    Blake2b(out, outLen, {Bytes{len, 4}, Bytes{in, inLen}});
    return;
  }
  uint8_t v[64];
  Blake2b(v, 64, {Bytes{len, 4}, Bytes{in, inLen}});
  std::memcpy(out, v, 32);
  size_t done = 32;
  while (outLen - done > 64) {
    Blake2b(v, 64, {Bytes{v, 64}});
    std::memcpy(out + done, v, 32);
    done += 32;
  }
  Blake2b(out + done, outLen - done, {Bytes{v, 64}});
  sodium_memzero(v, sizeof v);
}

// ---- Where a block's reference is ----

struct NextBlock;
using CompressFn = void (*)(const Block&, const Block&, Block&, bool, const NextBlock*);

struct Instance {
  Block* memory;
  uint32_t passes, lanes, laneLength, segmentLength, blocks;
  CompressFn compress;
};

// The block after the one being compressed, when its reference comes from that block's first
// word: the compression finds the reference as soon as the word is known and asks for its
// lines, so that they arrive while the rest of the block is computed.
struct NextBlock {
  const Instance* in;
  uint32_t pass, slice, lane, index;
};

// The reference block's index in its lane for the block at `index` of the segment
// (pass, slice), from the pseudo-random J1: an offset into the blocks it may read (finished
// and not yet overwritten; its own lane's also those of this segment but the previous block),
// biased towards the most recent ones.
uint32_t ReferenceIndex(const Instance& in, uint32_t pass, uint32_t slice, uint32_t index, bool sameLane, uint32_t j1) {
  uint32_t area;
  if (pass == 0) {
    if (slice == 0) area = index - 1;
    else if (sameLane) area = slice * in.segmentLength + index - 1;
    else area = slice * in.segmentLength - (index == 0 ? 1 : 0);
  } else {
    if (sameLane) area = in.laneLength - in.segmentLength + index - 1;
    else area = in.laneLength - in.segmentLength - (index == 0 ? 1 : 0);
  }
  const uint64_t x = (uint64_t{j1} * j1) >> 32;
  const uint64_t y = (uint64_t{area} * x) >> 32;
  const uint32_t offset = area - 1 - static_cast<uint32_t>(y);
  // In the first pass the area starts at the lane's first block, later at the next segment.
  const uint32_t start = pass == 0 || slice == kSlices - 1 ? 0 : (slice + 1) * in.segmentLength;
  const uint64_t index0 = uint64_t{start} + offset;  // below twice the lane length: no division
  return static_cast<uint32_t>(index0 >= in.laneLength ? index0 - in.laneLength : index0);
}

// The block that block `index` of the segment (pass, slice, lane) reads besides the previous
// one, from its pseudo-random word (J1 in the low half, J2 the lane in the high half).
const Block* Reference(const Instance& in, uint32_t pass, uint32_t slice, uint32_t lane, uint32_t index,
                       uint64_t random) {
  uint32_t refLane = lane;  // the first slice of the first pass reads only its own lane
  if (in.lanes > 1 && (pass > 0 || slice > 0)) refLane = static_cast<uint32_t>(random >> 32) % in.lanes;
  const uint32_t refIndex = ReferenceIndex(in, pass, slice, index, refLane == lane, static_cast<uint32_t>(random));
  return in.memory + size_t{refLane} * in.laneLength + refIndex;
}

// Asks for a block's cache lines ahead of its use.
void Prefetch(const Block* b) {
  for (size_t line = 0; line < kBlockBytes; line += 64) __builtin_prefetch(reinterpret_cast<const uint8_t*>(b) + line);
}

// ---- The compression function G, portable 64-bit form ----

inline uint64_t Rotr(uint64_t x, int n) { return (x >> n) | (x << (64 - n)); }

// BLAKE2b's mixing with the 32x32-bit product Argon2 adds for memory hardness.
inline uint64_t Mix(uint64_t a, uint64_t b) {
  return a + b + 2 * static_cast<uint64_t>(static_cast<uint32_t>(a)) * static_cast<uint32_t>(b);
}

inline void Gb(uint64_t& a, uint64_t& b, uint64_t& c, uint64_t& d) {
  a = Mix(a, b);
  d = Rotr(d ^ a, 32);
  c = Mix(c, d);
  b = Rotr(b ^ c, 24);
  a = Mix(a, b);
  d = Rotr(d ^ a, 16);
  c = Mix(c, d);
  b = Rotr(b ^ c, 63);
}

// The permutation P on sixteen words, one BLAKE2b round without the message: columns, then
// diagonals of the words seen as a 4x4 matrix.
inline void Permute(uint64_t& v0, uint64_t& v1, uint64_t& v2, uint64_t& v3, uint64_t& v4, uint64_t& v5, uint64_t& v6,
                    uint64_t& v7, uint64_t& v8, uint64_t& v9, uint64_t& v10, uint64_t& v11, uint64_t& v12,
                    uint64_t& v13, uint64_t& v14, uint64_t& v15) {
  Gb(v0, v4, v8, v12);
  Gb(v1, v5, v9, v13);
  Gb(v2, v6, v10, v14);
  Gb(v3, v7, v11, v15);
  Gb(v0, v5, v10, v15);
  Gb(v1, v6, v11, v12);
  Gb(v2, v7, v8, v13);
  Gb(v3, v4, v9, v14);
}

// out = G(x, y), or G(x, y) ^ out when `xorOut` (the passes after the first). R = x ^ y is an
// 8x8 matrix of 16-byte registers (two words each): P on each row, then on each column, and
// the result XORed with R.
void CompressPortable(const Block& x, const Block& y, Block& out, bool xorOut, const NextBlock*) {
  uint64_t r[kWords], keep[kWords];
  for (size_t i = 0; i < kWords; ++i) {
    r[i] = x.v[i] ^ y.v[i];
    keep[i] = xorOut ? r[i] ^ out.v[i] : r[i];
  }
  for (size_t i = 0; i < 8; ++i) {
    uint64_t* w = r + 16 * i;
    Permute(w[0], w[1], w[2], w[3], w[4], w[5], w[6], w[7], w[8], w[9], w[10], w[11], w[12], w[13], w[14], w[15]);
  }
  for (size_t j = 0; j < 8; ++j) {
    uint64_t* w = r + 2 * j;
    Permute(w[0], w[1], w[16], w[17], w[32], w[33], w[48], w[49], w[64], w[65], w[80], w[81], w[96], w[97], w[112],
            w[113]);
  }
  for (size_t i = 0; i < kWords; ++i) out.v[i] = r[i] ^ keep[i];
}

// ---- The same on AVX2: four words a register ----

#ifdef BP_ARGON2_AVX2

#define BP_AVX2 __attribute__((target("avx2"), always_inline)) inline

BP_AVX2 __m256i MixAvx2(__m256i a, __m256i b) {
  const __m256i p = _mm256_mul_epu32(a, b);
  return _mm256_add_epi64(_mm256_add_epi64(a, b), _mm256_add_epi64(p, p));
}

// GB on `n` independent register quadruples, lane by lane, one step of all of them before the
// next: a step waits for the one before it (about 30 cycles a GB), so only several chains side
// by side in program order keep the vector units busy.
template <int n>
BP_AVX2 void GbAvx2(__m256i* a, __m256i* b, __m256i* c, __m256i* d) {
  const __m256i rot24 = _mm256_setr_epi8(3, 4, 5, 6, 7, 0, 1, 2, 11, 12, 13, 14, 15, 8, 9, 10, 3, 4, 5, 6, 7, 0, 1, 2,
                                         11, 12, 13, 14, 15, 8, 9, 10);
  const __m256i rot16 = _mm256_setr_epi8(2, 3, 4, 5, 6, 7, 0, 1, 10, 11, 12, 13, 14, 15, 8, 9, 2, 3, 4, 5, 6, 7, 0, 1,
                                         10, 11, 12, 13, 14, 15, 8, 9);
#pragma GCC unroll 16
  for (int k = 0; k < n; ++k) {
    a[k] = MixAvx2(a[k], b[k]);
    d[k] = _mm256_shuffle_epi32(_mm256_xor_si256(d[k], a[k]), _MM_SHUFFLE(2, 3, 0, 1));
  }
#pragma GCC unroll 16
  for (int k = 0; k < n; ++k) {
    c[k] = MixAvx2(c[k], d[k]);
    b[k] = _mm256_shuffle_epi8(_mm256_xor_si256(b[k], c[k]), rot24);
  }
#pragma GCC unroll 16
  for (int k = 0; k < n; ++k) {
    a[k] = MixAvx2(a[k], b[k]);
    d[k] = _mm256_shuffle_epi8(_mm256_xor_si256(d[k], a[k]), rot16);
  }
#pragma GCC unroll 16
  for (int k = 0; k < n; ++k) {
    c[k] = MixAvx2(c[k], d[k]);
    const __m256i t = _mm256_xor_si256(b[k], c[k]);
    b[k] = _mm256_xor_si256(_mm256_srli_epi64(t, 63), _mm256_add_epi64(t, t));
  }
}

// P on `n` sets of eight registers side by side, two P's a set: each 128-bit half of a set
// holds one P's sixteen words as eight pairs (v0 v1, v2 v3, ..., v14 v15). The columns of the
// 4x4 word matrix are two GB chains lane by lane (pairs 0 2 4 6 and 1 3 5 7); for the
// diagonals only the pairs of b and d are re-paired within each half (alignr) and c swaps
// between the chains.
template <int n>
BP_AVX2 void PermutePairsAvx2(__m256i* x) {
  __m256i a[2 * n], b[2 * n], c[2 * n], d[2 * n];
#pragma GCC unroll 16
  for (int k = 0; k < 2 * n; ++k) {
    __m256i* s = x + 8 * (k / 2) + k % 2;
    a[k] = s[0];
    b[k] = s[2];
    c[k] = s[4];
    d[k] = s[6];
  }
  GbAvx2<2 * n>(a, b, c, d);
#pragma GCC unroll 16
  for (int k = 0; k < 2 * n; k += 2) {
    const __m256i b0 = b[k], b1 = b[k + 1], c0 = c[k], d0 = d[k], d1 = d[k + 1];
    b[k] = _mm256_alignr_epi8(b1, b0, 8);      // v5 v6
    b[k + 1] = _mm256_alignr_epi8(b0, b1, 8);  // v7 v4
    c[k] = c[k + 1];                           // v10 v11
    c[k + 1] = c0;                             // v8 v9
    d[k] = _mm256_alignr_epi8(d0, d1, 8);      // v15 v12
    d[k + 1] = _mm256_alignr_epi8(d1, d0, 8);  // v13 v14
  }
  GbAvx2<2 * n>(a, b, c, d);
#pragma GCC unroll 16
  for (int k = 0; k < 2 * n; k += 2) {
    __m256i* s = x + 8 * (k / 2);
    s[0] = a[k];
    s[1] = a[k + 1];
    s[2] = _mm256_alignr_epi8(b[k], b[k + 1], 8);  // v4 v5
    s[3] = _mm256_alignr_epi8(b[k + 1], b[k], 8);  // v6 v7
    s[4] = c[k + 1];
    s[5] = c[k];
    s[6] = _mm256_alignr_epi8(d[k + 1], d[k], 8);  // v12 v13
    s[7] = _mm256_alignr_epi8(d[k], d[k + 1], 8);  // v14 v15
  }
}

// Words 2i and 2i+1 of `row` in the low half and of `row`+1 in the high half.
BP_AVX2 __m256i LoadRowPair(const Block& b, int row, int i) {
  const auto* lo = reinterpret_cast<const __m128i*>(b.v + 16 * row + 2 * i);
  return _mm256_inserti128_si256(_mm256_castsi128_si256(_mm_load_si128(lo)), _mm_load_si128(lo + 8), 1);
}

// Register k of the block holds words 4k..4k+3. Rows go two at a time, one in each half of
// eight registers; their results are regrouped (perm2x128) so that register 4i+c holds row i's
// pairs 2c and 2c+1, which is what two columns side by side need: columns 2c and 2c+1 are
// registers c, c+4, ..., c+28 as they are.
__attribute__((target("avx2"))) void CompressAvx2(const Block& x, const Block& y, Block& out, bool xorOut,
                                                  const NextBlock* next) {
  // Four sets of eight registers a P call: eight GB chains side by side. With two sets the
  // compression took a third longer: the spills of four cost less than the waiting.
  constexpr int kSets = 4;
  __m256i r[32];
#pragma GCC unroll 32
  for (int row = 0; row < 8; row += 2 * kSets) {
    __m256i q[8 * kSets];
#pragma GCC unroll 8
    for (int s = 0; s < kSets; ++s)
#pragma GCC unroll 32
      for (int i = 0; i < 8; ++i)
        q[8 * s + i] = _mm256_xor_si256(LoadRowPair(x, row + 2 * s, i), LoadRowPair(y, row + 2 * s, i));
    PermutePairsAvx2<kSets>(q);
#pragma GCC unroll 8
    for (int s = 0; s < kSets; ++s)
#pragma GCC unroll 32
      for (int c = 0; c < 4; ++c) {
        r[4 * (row + 2 * s) + c] = _mm256_permute2x128_si256(q[8 * s + 2 * c], q[8 * s + 2 * c + 1], 0x20);
        r[4 * (row + 2 * s) + 4 + c] = _mm256_permute2x128_si256(q[8 * s + 2 * c], q[8 * s + 2 * c + 1], 0x31);
      }
  }
  // Columns 0 and 1 first: the next block's reference may hang on word 0 of the result.
  __m256i q0[8];
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) q0[i] = r[4 * i];
  PermutePairsAvx2<1>(q0);
#pragma GCC unroll 8
  for (int i = 0; i < 8; ++i) r[4 * i] = q0[i];
  if (next) {
    uint64_t word0 = static_cast<uint64_t>(_mm_cvtsi128_si64(_mm256_castsi256_si128(r[0]))) ^ x.v[0] ^ y.v[0];
    if (xorOut) word0 ^= out.v[0];
    Prefetch(Reference(*next->in, next->pass, next->slice, next->lane, next->index, word0));
  }
  __m256i q[8 * (kSets - 1)];
#pragma GCC unroll 32
  for (int s = 0; s < kSets - 1; ++s)
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) q[8 * s + i] = r[4 * i + 1 + s];
  PermutePairsAvx2<kSets - 1>(q);
#pragma GCC unroll 32
  for (int s = 0; s < kSets - 1; ++s)
#pragma GCC unroll 8
    for (int i = 0; i < 8; ++i) r[4 * i + 1 + s] = q[8 * s + i];
  // The result XOR R (= x ^ y), read again rather than kept: loads are cheaper than spills.
  const auto* xv = reinterpret_cast<const __m256i*>(x.v);
  const auto* yv = reinterpret_cast<const __m256i*>(y.v);
  auto* ov = reinterpret_cast<__m256i*>(out.v);
#pragma GCC unroll 32
  for (int k = 0; k < 32; ++k) {
    __m256i v = _mm256_xor_si256(r[k], _mm256_xor_si256(_mm256_load_si256(xv + k), _mm256_load_si256(yv + k)));
    if (xorOut) v = _mm256_xor_si256(v, _mm256_load_si256(ov + k));
    _mm256_store_si256(ov + k, v);
  }
}

#undef BP_AVX2

#endif  // BP_ARGON2_AVX2

void FillSegment(const Instance& in, uint32_t pass, uint32_t slice, uint32_t lane) {
  // The first half of the first pass takes its references from a counter (Argon2i), so their
  // order tells nothing about the password; the rest from the previous block (Argon2d).
  const bool independent = pass == 0 && slice < kSlices / 2;
  static const Block kZero{};
  Block input{}, addresses{}, scratch;
  auto nextAddresses = [&] {
    ++input.v[6];
    in.compress(kZero, input, scratch, false, nullptr);
    in.compress(kZero, scratch, addresses, false, nullptr);
  };
  const uint32_t first = pass == 0 && slice == 0 ? 2 : 0;  // blocks 0 and 1 come from H0
  if (independent) {
    input.v[0] = pass;
    input.v[1] = lane;
    input.v[2] = slice;
    input.v[3] = in.blocks;
    input.v[4] = in.passes;
    input.v[5] = kTypeId;
    if (first != 0) nextAddresses();
  }
  Block* laneStart = in.memory + size_t{lane} * in.laneLength;
  for (uint32_t index = first; index < in.segmentLength; ++index) {
    const uint32_t column = slice * in.segmentLength + index;
    const Block& prev = laneStart[column == 0 ? in.laneLength - 1 : column - 1];
    const Block* ref;
    NextBlock next{&in, pass, slice, lane, index + 1};
    const bool nextInSegment = index + 1 < in.segmentLength;
    if (independent) {
      const uint32_t slot = index % kAddressesPerBlock;
      if (slot == 0) nextAddresses();
      ref = Reference(in, pass, slice, lane, index, addresses.v[slot]);
      // The next reference is known already: its lines come from memory while this block is
      // computed (the reference of a block that depends on the one before cannot be).
      if (slot + 1 < kAddressesPerBlock && nextInSegment)
        Prefetch(Reference(in, pass, slice, lane, index + 1, addresses.v[slot + 1]));
    } else {
      ref = Reference(in, pass, slice, lane, index, prev.v[0]);
    }
    in.compress(prev, *ref, laneStart[column], pass > 0, !independent && nextInSegment ? &next : nullptr);
  }
}

void LoadBlock(Block& b, const uint8_t* bytes) { std::memcpy(b.v, bytes, kBlockBytes); }

}  // namespace

bool Argon2idCore::HasAvx2() {
#ifdef BP_ARGON2_AVX2
  static const bool has = __builtin_cpu_supports("avx2");
  return has;
#else
  return false;
#endif
}

bool Argon2idCore::Hash(const Params& prm, const void* password, size_t passwordLen, const uint8_t* salt,
                        size_t saltLen, uint8_t* out, size_t outLen, Argon2Memory& memory, Path path) {
  if (prm.t < 1 || prm.p < 1 || prm.p >= (1u << 24) || prm.m / 8 < prm.p || saltLen < 8 || outLen < 4 ||
      saltLen > 0xffffffffu || passwordLen > 0xffffffffu || outLen > 0xffffffffu)
    return false;
  if (path == Path::Avx2 && !HasAvx2()) return false;
  [[maybe_unused]] const bool avx2 = path == Path::Avx2 || (path == Path::Best && HasAvx2());

  Instance in{};
  in.passes = prm.t;
  in.lanes = prm.p;
  in.segmentLength = prm.m / (kSlices * prm.p);
  in.laneLength = in.segmentLength * kSlices;
  in.blocks = in.laneLength * prm.p;
#ifdef BP_ARGON2_AVX2
  in.compress = avx2 ? CompressAvx2 : CompressPortable;
#else
  in.compress = CompressPortable;
#endif
  in.memory = reinterpret_cast<Block*>(memory.Get(size_t{in.blocks} * kBlockBytes));
  if (!in.memory) return false;

  // H0: every parameter and input, each length first.
  uint8_t h0[64 + 8];
  {
    uint8_t head[24], pwLen[4], saltLenLe[4], none[8] = {};
    StoreLe32(head, prm.p);
    StoreLe32(head + 4, static_cast<uint32_t>(outLen));
    StoreLe32(head + 8, prm.m);
    StoreLe32(head + 12, prm.t);
    StoreLe32(head + 16, kVersion);
    StoreLe32(head + 20, kTypeId);
    StoreLe32(pwLen, static_cast<uint32_t>(passwordLen));
    StoreLe32(saltLenLe, static_cast<uint32_t>(saltLen));
    // No secret and no associated data: two zero lengths.
    Blake2b(h0, 64,
            {Bytes{head, sizeof head}, Bytes{pwLen, 4}, Bytes{password, passwordLen}, Bytes{saltLenLe, 4},
             Bytes{salt, saltLen}, Bytes{none, 8}});
  }
  // The first two blocks of each lane: H'(H0 || column || lane).
  {
    uint8_t block[kBlockBytes];
    for (uint32_t lane = 0; lane < prm.p; ++lane) {
      for (uint32_t column = 0; column < 2; ++column) {
        StoreLe32(h0 + 64, column);
        StoreLe32(h0 + 68, lane);
        HashLong(block, kBlockBytes, h0, sizeof h0);
        LoadBlock(in.memory[size_t{lane} * in.laneLength + column], block);
      }
    }
    sodium_memzero(block, sizeof block);
    sodium_memzero(h0, sizeof h0);
  }
  // The lanes meet at the end of every slice: each lane's segment of a slice reads only
  // segments of other lanes that are finished, so the lanes can run one after another.
  for (uint32_t pass = 0; pass < prm.t; ++pass)
    for (uint32_t slice = 0; slice < kSlices; ++slice)
      for (uint32_t lane = 0; lane < prm.p; ++lane) FillSegment(in, pass, slice, lane);

  // The tag: H' of the XOR of every lane's last block.
  Block last = in.memory[in.laneLength - 1];
  for (uint32_t lane = 1; lane < prm.p; ++lane) {
    const Block& b = in.memory[size_t{lane} * in.laneLength + in.laneLength - 1];
    for (size_t i = 0; i < kWords; ++i) last.v[i] ^= b.v[i];
  }
  HashLong(out, outLen, last.v, kBlockBytes);
  sodium_memzero(&last, sizeof last);
  return true;
}
