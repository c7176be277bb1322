#include "server/lobby/PasswordHasher.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <argon2.h>
#include <sodium.h>

namespace {

constexpr size_t kSaltBytes = 16;  // what crypto_pwhash_str uses
constexpr size_t kHashBytes = 32;
constexpr uint32_t kMaxMemoryKiB = 1u << 20;  // 1 GiB: a stored hash asking for more is damaged

// The working memory of this thread's hashes, kept from one to the next: mapping and
// unmapping 64 MiB per hash cost as much as the hash itself. Given to libargon2 through its
// allocation callbacks; the free callback keeps it.
struct ThreadBuffer {
  uint8_t* data = nullptr;
  size_t size = 0;
  ~ThreadBuffer() { std::free(data); }
};
thread_local ThreadBuffer tBuffer;

int Allocate(uint8_t** memory, size_t bytes) {
  if (tBuffer.size < bytes) {
    std::free(tBuffer.data);
    tBuffer.size = 0;
    tBuffer.data = static_cast<uint8_t*>(std::aligned_alloc(64, (bytes + 63) / 64 * 64));
    if (!tBuffer.data) return ARGON2_MEMORY_ALLOCATION_ERROR;
    tBuffer.size = bytes;
  }
  *memory = tBuffer.data;
  return ARGON2_OK;
}
void Keep(uint8_t*, size_t) {}

struct Params {
  uint32_t t = 0, m = 0, p = 0;
};

// Runs Argon2id into `out`; false when the library refused (no memory, bad parameters).
bool Argon2id(const std::string& pw, const Params& prm, const uint8_t* salt, size_t saltLen, uint8_t* out,
              size_t outLen) {
  argon2_context c{};
  c.out = out;
  c.outlen = static_cast<uint32_t>(outLen);
  c.pwd = reinterpret_cast<uint8_t*>(const_cast<char*>(pw.data()));
  c.pwdlen = static_cast<uint32_t>(pw.size());
  c.salt = const_cast<uint8_t*>(salt);
  c.saltlen = static_cast<uint32_t>(saltLen);
  c.t_cost = prm.t;
  c.m_cost = prm.m;
  c.lanes = prm.p;
  c.threads = 1;
  c.version = ARGON2_VERSION_13;
  c.allocate_cbk = Allocate;
  c.free_cbk = Keep;
  c.flags = ARGON2_DEFAULT_FLAGS;
  return argon2_ctx(&c, Argon2_id) == ARGON2_OK;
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
  for (;;) {
    std::function<void()> job;
    bool fresh = false;
    {
      std::unique_lock<std::mutex> lock(mutex_);
      wake_.wait(lock, [this] {
        return stopping_ || !known_.empty() || (!fresh_.empty() && freshRunning_ < newNameThreads_);
      });
      if (stopping_) return;
      if (!known_.empty()) {
        job = std::move(known_.front());
        known_.pop_front();
      } else {
        job = std::move(fresh_.front());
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
  if (!Argon2id(password, prm, salt, sizeof salt, out, sizeof out)) return {};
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
  if (!Argon2id(password, prm, salt.data(), salt.size(), got.data(), got.size())) return Check::Failed;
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
    fresh_.push_back([this, pw = std::move(password), done = std::move(done)]() mutable {
      std::string hash = HashNow(pw);
      Wipe(pw);
      done(std::move(hash));
    });
  }
  wake_.notify_one();
}

void PasswordHasher::Verify(std::string hash, std::string password, std::function<void(Check, std::string)> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_) return;
    known_.push_back([this, hash = std::move(hash), pw = std::move(password), done = std::move(done)]() mutable {
      const Check check = CheckNow(hash, pw);
      std::string rehash = check == Check::Right && NeedsRehash(hash) ? HashNow(pw) : std::string();
      Wipe(pw);
      done(check, std::move(rehash));
    });
  }
  wake_.notify_one();
}
