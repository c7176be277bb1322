#pragma once
// The working memory of Argon2id hashes on one thread, kept from one hash to the next:
// mapping and unmapping 64 MiB for each hash costs the kernel as much as a third of the hash.
// The mapping is aligned to 2 MiB and asks for huge pages, so the hash's random reads over it
// miss the TLB far less often. Not thread-safe: one per hash thread.

#include <cstddef>
#include <cstdint>

class Argon2Memory {
 public:
  // hugePages false: ordinary pages (for comparing the two in the benchmark).
  explicit Argon2Memory(bool hugePages = true) : hugePages_(hugePages) {}
  ~Argon2Memory();
  Argon2Memory(const Argon2Memory&) = delete;
  Argon2Memory& operator=(const Argon2Memory&) = delete;

  // At least `bytes` of memory aligned to 64 bytes (mapped afresh only when the kept one is
  // smaller), or nullptr when there is no memory. What the last user left there stays until
  // Wipe().
  uint8_t* Get(size_t bytes);
  // Zeroes everything handed out since the last wipe (the blocks of a hash tell its password
  // apart from guesses far cheaper than the hash itself).
  void Wipe();
  // Unmaps the memory when it is larger than `keepBytes` (after a stored hash asked for more
  // than the usual strength).
  void Trim(size_t keepBytes);
  size_t Size() const { return size_; }

 private:
  void Release();

  bool hugePages_;
  uint8_t* data_ = nullptr;
  size_t size_ = 0;
  size_t dirty_ = 0;  // bytes handed out since the last wipe
  size_t used_ = 0;   // bytes the last Get asked for
};
