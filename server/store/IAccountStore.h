#pragma once
// What the lobby needs of the accounts. Every call queues work and returns at once; callbacks
// run on the store's own thread, so the caller posts them to its own context. An
// implementation owns its database (SqliteAccountStore: one SQLite file; a replicated database
// later), and the lobby holds only this.
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/store/Account.h"

class IAccountStore {
 public:
  virtual ~IAccountStore() = default;

  // `failed`: the database could not answer (the account is then empty and means nothing):
  // the caller must not take that for a free name.
  using AccountCallback = std::function<void(std::optional<Account>, bool failed)>;
  virtual void Find(std::string name, AccountCallback done) = 0;
  // Creates the account; when the name was taken in the meantime, `done` gets the existing
  // account with created = false (the caller then verifies against it). When another name
  // with the same confusable skeleton (AccountName::Skeleton, kept with each account and
  // indexed) exists, `done` gets that account, whose name differs from the one asked for,
  // with created = false, and nothing is made. nullopt: a database error.
  virtual void Create(std::string name, std::string pwhash, int64_t nowSec,
                      std::function<void(std::optional<Account>, bool created)> done) = 0;
  virtual void UpdateHash(int64_t id, std::string pwhash) = 0;
  virtual void TouchLogin(int64_t id, int64_t nowSec) = 0;
  // Adds every delta in one transaction; `done` gets each account's new total (empty on failure).
  virtual void AddScores(std::vector<std::pair<int64_t, int64_t>> deltas,
                         std::function<void(std::vector<std::pair<int64_t, int64_t>>)> done) = 0;
  // Runs `done` on the store thread once everything queued before it has run (tests, shutdown).
  virtual void Barrier(std::function<void()> done) = 0;
  // `done(answered)` on the store thread: whether the database itself answered a trivial
  // request in time (a front's readiness). A store whose database is a local file answers
  // when its thread runs the request.
  virtual void Probe(std::function<void(bool answered)> done) {
    Barrier([done = std::move(done)] { done(true); });
  }
};
