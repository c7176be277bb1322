#pragma once
// Argon2id password hashing on a small pool of its own threads, so that the lobby thread
// never spends a hash's tens of milliseconds. Callbacks run on a pool thread: the caller
// posts them on to its own context. The password copies are wiped after use.
//
// Two queues: hashes for new names run on at most `newNameThreads` threads at once, so a
// flood of new names never holds back the players who have an account (the other threads
// take only checks); a thread that may take either takes the older job. The hash is Argon2idCore (AVX2 where the
// processor has it); each thread keeps the hash's working memory (64 MiB at the default strength) from one hash to the
// next instead of mapping it afresh each time, and wipes it after a moment without work. The hashes are the encoded
// Argon2id strings ("$argon2id$v=19$m=…,t=…,p=…$salt$hash") that verify everywhere (crypto_pwhash_str made the older
// ones).

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class PasswordHasher {
 public:
  enum class Check { Right, Wrong, Failed };  // Failed: a damaged hash or no memory

  // `strength`: "interactive", "moderate" or "min" (the protocol's own cost; tests, benchmarks).
  // newNameThreads: at most this many threads hash new names at once (0: all of them).
  PasswordHasher(const std::string& strength, int threads, int newNameThreads = 0);
  ~PasswordHasher();
  PasswordHasher(const PasswordHasher&) = delete;
  PasswordHasher& operator=(const PasswordHasher&) = delete;

  // A new name's hash: `done(hash)`; an empty hash when the library failed (out of memory).
  void Hash(std::string password, std::function<void(std::string hash)> done);
  // `done(check, rehash)`: when the password is right but the stored hash used other
  // parameters, `rehash` is a new hash of it at the current strength (else empty).
  void Verify(std::string hash, std::string password, std::function<void(Check check, std::string rehash)> done);

  // Finishes the hashes in progress, drops the queued ones and joins the threads.
  void Stop();

  // Synchronous forms, for tests and the benchmark (on the calling thread's own buffer).
  std::string HashNow(const std::string& password) const;
  Check CheckNow(const std::string& hash, const std::string& password) const;
  bool VerifyNow(const std::string& hash, const std::string& password) const {
    return CheckNow(hash, password) == Check::Right;
  }
  bool NeedsRehash(const std::string& hash) const;

  static bool InitLibrary();

 private:
  void Run();

  unsigned long long opsLimit_;
  size_t memLimit_;
  int newNameThreads_;
  std::mutex mutex_;
  std::condition_variable wake_;
  struct Job {
    unsigned long long seq;  // order of arrival across both queues
    std::function<void()> run;
  };
  std::deque<Job> known_;
  std::deque<Job> fresh_;
  unsigned long long nextSeq_ = 0;
  int freshRunning_ = 0;
  bool stopping_ = false;
  std::vector<std::thread> threads_;
};
