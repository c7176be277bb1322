#include "server/lobby/PasswordHasher.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <sodium.h>

#include "server/lobby/Argon2Memory.h"
#include "server/lobby/Argon2idCore.h"

namespace {

constexpr size_t kSaltBytes = 16;  // what crypto_pwhash_str uses
constexpr size_t kHashBytes = 32;
constexpr uint32_t kMaxMemoryKiB = 1u << 20;  // 1 GiB: a stored hash asking for more is damaged

// The working memory of this thread's hashes, kept from one to the next. A pool thread wipes
// it once it has had no work for kWipeAfterIdle (wiping 64 MiB takes 2 ms, and under load the
// next hash overwrites it anyway); any other thread (tests, benchmarks) after each hash.
thread_local Argon2Memory tMemory;
thread_local bool tPoolThread = false;
constexpr auto kWipeAfterIdle = std::chrono::milliseconds(100);

using Params = Argon2idCore::Params;

// Runs Argon2id into `out`; false when the parameters are out of range or there is no memory.
bool Argon2id(const std::string& pw, const Params& prm, const uint8_t* salt, size_t saltLen, uint8_t* out,
              size_t outLen, size_t keepBytes) {
  const bool ok = Argon2idCore::Hash(prm, pw.data(), pw.size(), salt, saltLen, out, outLen, tMemory);
  if (!tPoolThread) tMemory.Wipe();
  // A stored hash that asked for more memory than this strength's does not keep it.
  tMemory.Trim(keepBytes);
  return ok;
}

std::string Base64(const uint8_t* bin, size_t n) {
  std::string out(sodium_base64_ENCODED_LEN(n, sodium_base64_VARIANT_ORIGINAL_NO_PADDING), '\0');
  sodium_bin2base64(out.data(), out.size(), bin, n, sodium_base64_VARIANT_ORIGINAL_NO_PADDING);
  out.resize(std::strlen(out.c_str()));
  return out;
}

bool FromBase64(const std::string& text, std::vector<uint8_t>& out) {
  out.assign(text.size(), 0);
  size_t len = 0;
  if (sodium_base642bin(out.data(), out.size(), text.data(), text.size(), nullptr, &len, nullptr,
                        sodium_base64_VARIANT_ORIGINAL_NO_PADDING) != 0)
    return false;
  out.resize(len);
  return true;
}

// "$argon2id$v=19$m=<m>,t=<t>,p=<p>$<salt>$<hash>", as crypto_pwhash_str writes it.
bool Parse(const std::string& encoded, Params& prm, std::vector<uint8_t>& salt, std::vector<uint8_t>& hash) {
  unsigned m = 0, t = 0, p = 0;
  int used = 0;
  if (std::sscanf(encoded.c_str(), "$argon2id$v=19$m=%u,t=%u,p=%u$%n", &m, &t, &p, &used) != 3 || used == 0)
    return false;
  const std::string rest = encoded.substr(static_cast<size_t>(used));
  const size_t dollar = rest.find('$');
  if (dollar == std::string::npos) return false;
  if (!FromBase64(rest.substr(0, dollar), salt) || !FromBase64(rest.substr(dollar + 1), hash)) return false;
  if (m == 0 || m > kMaxMemoryKiB || t == 0 || p == 0 || salt.size() < 8 || hash.size() < 4) return false;
  prm = {t, m, p};
  return true;
}

void Wipe(std::string& s) {
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}

}  // namespace

bool PasswordHasher::InitLibrary() { return sodium_init() >= 0; }

PasswordHasher::PasswordHasher(const std::string& strength, int threads, int newNameThreads) {
  InitLibrary();
  if (strength == "min") {
    opsLimit_ = crypto_pwhash_OPSLIMIT_MIN;
    memLimit_ = crypto_pwhash_MEMLIMIT_MIN;
  } else if (strength == "moderate") {
    opsLimit_ = crypto_pwhash_OPSLIMIT_MODERATE;
    memLimit_ = crypto_pwhash_MEMLIMIT_MODERATE;
  } else {
    opsLimit_ = crypto_pwhash_OPSLIMIT_INTERACTIVE;
    memLimit_ = crypto_pwhash_MEMLIMIT_INTERACTIVE;
  }
  if (threads < 1) threads = 1;
  newNameThreads_ = newNameThreads <= 0 || newNameThreads > threads ? threads : newNameThreads;
  for (int i = 0; i < threads; ++i) threads_.emplace_back([this] { Run(); });
}

PasswordHasher::~PasswordHasher() { Stop(); }

void PasswordHasher::Stop() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    stopping_ = true;
    // Work not started is dropped: at shutdown nobody waits for those logins any more.
    known_.clear();
    fresh_.clear();
  }
  wake_.notify_all();
  for (auto& t : threads_)
    if (t.joinable()) t.join();
  threads_.clear();
}

void PasswordHasher::Run() {
  tPoolThread = true;
  auto ready = [this] { return stopping_ || !known_.empty() || (!fresh_.empty() && freshRunning_ < newNameThreads_); };
  for (;;) {
    std::function<void()> job;
    bool fresh = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      // The last hash's blocks stay only while work keeps coming (the next hash of the same
      // size overwrites all of them): after a short idle moment they are wiped.
      if (!wake_.wait_for(lock, kWipeAfterIdle, ready)) {
        lock.unlock();
        tMemory.Wipe();
        lock.lock();
        wake_.wait(lock, ready);
      }
      if (stopping_) return;
      // The cap on new names keeps the rest of the threads for checks; within it the older
      // of the two waiting jobs goes first, so a steady stream of checks cannot shut new
      // players out for good.
      const bool freshAllowed = !fresh_.empty() && freshRunning_ < newNameThreads_;
      if (!known_.empty() && !(freshAllowed && fresh_.front().seq < known_.front().seq)) {
        job = std::move(known_.front().run);
        known_.pop_front();
      } else {
        job = std::move(fresh_.front().run);
        fresh_.pop_front();
        fresh = true;
        ++freshRunning_;
      }
    }
    job();
    if (fresh) {
      {
        std::lock_guard<std::mutex> lock(mutex_);
        --freshRunning_;
      }
      wake_.notify_one();
    }
  }
}

std::string PasswordHasher::HashNow(const std::string& password) const {
  uint8_t salt[kSaltBytes];
  uint8_t out[kHashBytes];
  randombytes_buf(salt, sizeof salt);
  const Params prm{static_cast<uint32_t>(opsLimit_), static_cast<uint32_t>(memLimit_ / 1024), 1};
  if (!Argon2id(password, prm, salt, sizeof salt, out, sizeof out, memLimit_)) return {};
  std::string encoded = "$argon2id$v=19$m=" + std::to_string(prm.m) + ",t=" + std::to_string(prm.t) +
                        ",p=" + std::to_string(prm.p) + "$" + Base64(salt, sizeof salt) + "$" + Base64(out, sizeof out);
  sodium_memzero(out, sizeof out);
  return encoded;
}

PasswordHasher::Check PasswordHasher::CheckNow(const std::string& hash, const std::string& password) const {
  Params prm;
  std::vector<uint8_t> salt, want;
  if (!Parse(hash, prm, salt, want)) return Check::Failed;
  std::vector<uint8_t> got(want.size());
  if (!Argon2id(password, prm, salt.data(), salt.size(), got.data(), got.size(), memLimit_)) return Check::Failed;
  const bool same = sodium_memcmp(got.data(), want.data(), want.size()) == 0;
  sodium_memzero(got.data(), got.size());
  return same ? Check::Right : Check::Wrong;
}

bool PasswordHasher::NeedsRehash(const std::string& hash) const {
  return crypto_pwhash_str_needs_rehash(hash.c_str(), opsLimit_, memLimit_) != 0;
}

void PasswordHasher::Hash(std::string password, std::function<void(std::string)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    fresh_.push_back({nextSeq_++, [this, pw = std::move(password), done = std::move(done)]() mutable {
                        std::string hash = HashNow(pw);
                        Wipe(pw);
                        done(std::move(hash));
                      }});
  }
  wake_.notify_one();
}

void PasswordHasher::Verify(std::string hash, std::string password, std::function<void(Check, std::string)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    known_.push_back(
        {nextSeq_++, [this, hash = std::move(hash), pw = std::move(password), done = std::move(done)]() mutable {
           const Check check = CheckNow(hash, pw);
           std::string rehash = check == Check::Right && NeedsRehash(hash) ? HashNow(pw) : std::string();
           Wipe(pw);
           done(check, std::move(rehash));
         }});
  }
  wake_.notify_one();
}
