/*
 * Opens or migrates the account store that the configuration picks: the backend "postgres" means
 * the database, and any other value the SQLite file. Both ways to the database read the password
 * first, and failures become an error text plus an exit status. Open hands the caller a store to
 * own, while Migrate holds its store or connection only during the call.
 */
#include "server/app/AccountBackend.h"

#include <cstdlib>
#include <optional>

#include "base/FileReader.h"
#include "server/store/PgAccountStore.h"
#include "server/store/PgConnection.h"
#include "server/store/PgSchema.h"
#include "server/store/SqliteAccountStore.h"

bool AccountBackend::ReadPassword(const std::string& file, std::string& password, std::string& error) {
  password.clear();
  if (!file.empty()) {
    std::string why;
    std::optional<std::string> text = FileReader::ReadAll(file, FileReader::kConfigLimit, &why);
    if (!text) {
      error = "cannot read the password file " + file + ": " + why;
      return false;
    }
    // Without a line break find_first_of gives npos and the whole text is the password. A file
    // with an empty first line gives an empty password; the environment is not asked then.
    password = text->substr(0, text->find_first_of("\r\n"));
    return true;
  }
  if (const char* env = std::getenv(kPasswordVariable)) password = env;
  return true;
}

std::unique_ptr<IAccountStore> AccountBackend::Open(const ServerConfig& config, std::string& error, int& exitCode) {
  // Preset for the failures that do not choose 2 themselves. It stays 1 on success too, so callers
  // must test the pointer and not this value.
  exitCode = 1;
  if (config.accounts.backend != "postgres") {
    auto store = std::make_unique<SqliteAccountStore>();
    if (!store->Open(config.dataDir + "/accounts.db", error)) {
      exitCode = 2;  // a damaged, emptied or unreachable file: refused, left as it is
      return nullptr;
    }
    return store;
  }
  PgAccountStore::Options options;
  options.dsn = config.accounts.dsn;
  options.pool = config.accounts.pool;
  options.timeoutMs = config.accounts.timeoutMs;
  if (!ReadPassword(config.accounts.passwordFile, options.password, error)) return nullptr;
  auto store = std::make_unique<PgAccountStore>();
  PgAccountStore::OpenFailure failure = PgAccountStore::OpenFailure::kNone;
  if (!store->Open(options, error, &failure)) {
    if (failure == PgAccountStore::OpenFailure::kSchema) exitCode = 2;
    return nullptr;
  }
  return store;
}

int AccountBackend::Migrate(const ServerConfig& config, std::string& error) {
  if (config.accounts.backend != "postgres") {
    // The SQLite file makes and checks its schema whenever it opens.
    SqliteAccountStore store;
    return store.Open(config.dataDir + "/accounts.db", error) ? 0 : 1;
  }
  std::string password;
  if (!ReadPassword(config.accounts.passwordFile, password, error)) return 1;
  // One deadline for connecting, migrating and reading the version: together they share timeoutMs.
  const auto deadline = PgConnection::Clock::now() + std::chrono::milliseconds(config.accounts.timeoutMs);
  PgConnection db;
  std::string why;
  if (!db.Connect(config.accounts.dsn, password, deadline, why)) {
    error = "cannot reach the account database (" + PgConnection::Describe(config.accounts.dsn) + "): " + why;
    return 1;
  }
  if (PgSchema::Migrate(db, deadline, error)) return 0;
  std::string ignored;
  // A schema newer than this program knows gives 2, and a lost connection gives 1. The version
  // read writes to `ignored`, so the migration's own error text survives.
  return db.Connected() && PgSchema::ReadVersion(db, deadline, ignored) > PgSchema::kVersion ? 2 : 1;
}
