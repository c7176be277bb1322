#pragma once
// An account store of either backend for a test, opened on a fresh file or database, and
// waiting forms of its calls. Shared by the contract suite (both backends) and the
// PostgreSQL store's own tests.
#include <chrono>
#include <filesystem>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include <gtest/gtest.h>

#include "server/store/IAccountStore.h"
#include "server/store/PgAccountStore.h"
#include "server/store/PgConnection.h"
#include "server/store/PgSchema.h"
#include "server/store/SqliteAccountStore.h"
#include "tests/support/PostgresServer.h"

namespace store_test {

inline std::optional<Account> FindNow(IAccountStore& s, const std::string& name) {
  std::promise<std::optional<Account>> p;
  s.Find(name, [&](std::optional<Account> a, bool) { p.set_value(std::move(a)); });
  return p.get_future().get();
}

inline std::pair<std::optional<Account>, bool> CreateNow(IAccountStore& s, const std::string& name,
                                                         const std::string& hash, int64_t now = 1700000000) {
  std::promise<std::pair<std::optional<Account>, bool>> p;
  s.Create(name, hash, now, [&](std::optional<Account> a, bool created) { p.set_value({std::move(a), created}); });
  return p.get_future().get();
}

inline std::vector<std::pair<int64_t, int64_t>> AddNow(IAccountStore& s, std::vector<std::pair<int64_t, int64_t>> d) {
  std::promise<std::vector<std::pair<int64_t, int64_t>>> p;
  s.AddScores(std::move(d), [&](std::vector<std::pair<int64_t, int64_t>> t) { p.set_value(std::move(t)); });
  return p.get_future().get();
}

inline void BarrierNow(IAccountStore& s) {
  std::promise<void> p;
  s.Barrier([&] { p.set_value(); });
  p.get_future().get();
}

inline bool ProbeNow(IAccountStore& s) {
  std::promise<bool> p;
  s.Probe([&](bool answered) { p.set_value(answered); });
  return p.get_future().get();
}

// A migrated database of the shared server; its DSN (empty when creating it failed).
inline std::string FreshPgDatabase(PostgresServer& pg, bool migrate = true) {
  const std::string name = pg.CreateDatabase();
  if (name.empty()) return {};
  const std::string dsn = pg.Dsn(name);
  if (migrate) {
    PgConnection c;
    std::string error;
    auto deadline = PgConnection::Clock::now() + std::chrono::seconds(10);
    if (!c.Connect(dsn, "", deadline, error) || !PgSchema::Migrate(c, deadline, error)) {
      ADD_FAILURE() << error;
      return {};
    }
  }
  return dsn;
}

inline std::unique_ptr<PgAccountStore> OpenPg(const std::string& dsn, int pool = 4, int timeoutMs = 2000) {
  auto s = std::make_unique<PgAccountStore>();
  PgAccountStore::Options o;
  o.dsn = dsn;
  o.pool = pool;
  o.timeoutMs = timeoutMs;
  std::string error;
  if (!s->Open(o, error)) {
    ADD_FAILURE() << error;
    return nullptr;
  }
  return s;
}

}  // namespace store_test
