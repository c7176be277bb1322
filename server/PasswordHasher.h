#pragma once
// Argon2id password hashing on a small pool of its own threads, so that the lobby thread
// never spends a hash's hundred milliseconds. Callbacks run on a pool thread: the caller
// posts them on to its own context. The password copies are wiped after use.

#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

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
  void Run();

  unsigned long long opsLimit_;
  size_t memLimit_;
  std::mutex mutex_;
  std::condition_variable wake_;
  std::deque<std::function<void()>> jobs_;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
