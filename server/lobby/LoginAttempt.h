#pragma once
// One login in progress: what the client sent, how far it has come and what the last step
// learned. LobbyServer::StepLogin advances it one stage per call, on the lobby context; the
// store and the hasher only fill in their answer and hand it back. The password is wiped
// when the attempt ends, however it ends.
#include <cstdint>
#include <optional>
#include <string>

#include <asio/ip/address.hpp>
#include <sodium.h>

#include "server/store/Account.h"

struct LoginAttempt {
  enum class Stage {
    kFind,      // look the name up
    kFound,     // `account` holds what the store found, if anything
    kHashed,    // a new name: `hash` holds the new hash (empty: hashing failed)
    kCreated,   // `account` holds the created or concurrently created account, `created` which
    kVerified,  // `verified` and `rehash` hold the hasher's answer about `account`
  };

  LoginAttempt(uint64_t connId, asio::ip::address remote, std::string name, std::string pwd, bool create)
      : connId(connId), remote(std::move(remote)), name(std::move(name)), pwd(std::move(pwd)), create(create) {}
  ~LoginAttempt() { sodium_memzero(pwd.data(), pwd.size()); }
  LoginAttempt(const LoginAttempt&) = delete;
  LoginAttempt& operator=(const LoginAttempt&) = delete;

  const uint64_t connId;
  const asio::ip::address remote;
  const std::string name;
  std::string pwd;
  const bool create;  // an account creation request: a name that exists fails

  Stage stage = Stage::kFind;
  bool newName = false;  // counted among the pending hashes of new names
  std::optional<Account> account;
  bool lookupFailed = false;  // the store could not answer the lookup
  std::string hash;
  bool created = false;
  bool verified = false;
  bool verifyFailed = false;  // the stored hash could not be checked (damaged, no memory)
  std::string rehash;
};
