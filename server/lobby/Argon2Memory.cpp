#include "server/lobby/Argon2Memory.h"

#include <sanitizer/asan_interface.h>
#include <sodium.h>
#include <sys/mman.h>

namespace {

constexpr size_t kHugePage = size_t{2} << 20;

size_t RoundUp(size_t n, size_t to) { return (n + to - 1) / to * to; }

}  // namespace

Argon2Memory::~Argon2Memory() { Release(); }

uint8_t* Argon2Memory::Get(size_t bytes) {
  if (bytes == 0) bytes = 1;
  if (size_ < bytes) {
    Release();
    const size_t size = RoundUp(bytes, kHugePage);
    if (size < bytes) return nullptr;  // overflow
    // Map one huge page more than needed and cut the ends off, so the rest starts on a 2 MiB
    // boundary and every one of its huge pages can be a real one.
    const size_t mapped = size + kHugePage;
    void* raw = ::mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    auto* base = static_cast<uint8_t*>(raw);
    const auto addr = reinterpret_cast<uintptr_t>(base);
    uint8_t* aligned = base + (RoundUp(addr, kHugePage) - addr);
    if (aligned > base) ::munmap(base, static_cast<size_t>(aligned - base));
    const size_t tail = static_cast<size_t>(base + mapped - (aligned + size));
    if (tail > 0) ::munmap(aligned + size, tail);
    // Advice only: without transparent huge pages the memory still works, with 4 KiB pages.
    if (hugePages_) ::madvise(aligned, size, MADV_HUGEPAGE);
    data_ = aligned;
    size_ = size;
    dirty_ = 0;
  }
  if (dirty_ < bytes) dirty_ = bytes;
  // Under AddressSanitizer the rest of the mapping is out of bounds for this user (the
  // macros are nothing in other builds).
  used_ = bytes;
  ASAN_UNPOISON_MEMORY_REGION(data_, size_);
  ASAN_POISON_MEMORY_REGION(data_ + used_, size_ - used_);
  return data_;
}

void Argon2Memory::Wipe() {
  if (dirty_ == 0) return;
  ASAN_UNPOISON_MEMORY_REGION(data_, dirty_);
  sodium_memzero(data_, dirty_);
  ASAN_POISON_MEMORY_REGION(data_ + used_, size_ - used_);
  dirty_ = 0;
}

void Argon2Memory::Trim(size_t keepBytes) {
  if (size_ > RoundUp(keepBytes, kHugePage)) Release();
}

void Argon2Memory::Release() {
  // No wipe needed: the kernel zeroes the pages before anyone else gets them.
  if (!data_) return;
  ASAN_UNPOISON_MEMORY_REGION(data_, size_);
  ::munmap(data_, size_);
  data_ = nullptr;
  size_ = 0;
  dirty_ = 0;
  used_ = 0;
}
