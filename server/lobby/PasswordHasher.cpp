#include "server/lobby/PasswordHasher.h"

#include <sodium.h>

bool PasswordHasher::InitLibrary() { return sodium_init() >= 0; }

PasswordHasher::PasswordHasher(const std::string& strength, int threads) {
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
  jobs_.Start(threads);
}

PasswordHasher::~PasswordHasher() { Stop(); }

void PasswordHasher::Stop() {
  // Work not started is dropped: at shutdown nobody waits for those logins any more.
  jobs_.Stop(false);
}

namespace {
void Wipe(std::string& s) {
  if (!s.empty()) sodium_memzero(s.data(), s.size());
  s.clear();
}
}  // namespace

std::string PasswordHasher::HashNow(const std::string& password) const {
  char out[crypto_pwhash_STRBYTES];
  if (crypto_pwhash_str(out, password.data(), password.size(), opsLimit_, memLimit_) != 0) return {};
  return std::string(out);
}

bool PasswordHasher::VerifyNow(const std::string& hash, const std::string& password) const {
  return crypto_pwhash_str_verify(hash.c_str(), password.data(), password.size()) == 0;
}

bool PasswordHasher::NeedsRehash(const std::string& hash) const {
  return crypto_pwhash_str_needs_rehash(hash.c_str(), opsLimit_, memLimit_) != 0;
}

void PasswordHasher::Hash(std::string password, std::function<void(std::string)> done) {
  jobs_.Post([this, pw = std::move(password), done = std::move(done)]() mutable {
    std::string hash = HashNow(pw);
    Wipe(pw);
    done(std::move(hash));
  });
}

void PasswordHasher::Verify(std::string hash, std::string password, std::function<void(bool, std::string)> done) {
  jobs_.Post([this, hash = std::move(hash), pw = std::move(password), done = std::move(done)]() mutable {
    bool ok = VerifyNow(hash, pw);
    std::string rehash = ok && NeedsRehash(hash) ? HashNow(pw) : std::string();
    Wipe(pw);
    done(ok, std::move(rehash));
  });
}
