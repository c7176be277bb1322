#pragma once
// Argon2id password hashing on a small pool of its own threads, so that the lobby thread
// never spends a hash's hundred milliseconds. Callbacks run on a pool thread: the caller
// posts them on to its own context. The password copies are wiped after use.

#include <functional>
#include <string>
#include <vector>

#include "server/common/JobPool.h"

class PasswordHasher {
 public:
  // `strength`: "interactive", "moderate" or "min" (the protocol's own cost; tests, benchmarks).
  PasswordHasher(const std::string& strength, int threads);
  ~PasswordHasher();
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  // `done(hash)`; an empty hash when the library failed (out of memory).
  void Hash(std::string password, std::function<void(std::string hash)> done);
  // `done(ok, rehash)`: when the password is right but the stored hash used other parameters,
  // `rehash` is a new hash of it at the current strength (else empty).
  void Verify(std::string hash, std::string password, std::function<void(bool ok, std::string rehash)> done);

  // Finishes the hashes in progress, drops the queued ones and joins the threads.
  void Stop();

  // Synchronous forms, for tests and the benchmark.
  std::string HashNow(const std::string& password) const;
  bool VerifyNow(const std::string& hash, const std::string& password) const;
  bool NeedsRehash(const std::string& hash) const;

  static bool InitLibrary();

 private:

  unsigned long long opsLimit_;
  size_t memLimit_;
  JobPool jobs_;
};
