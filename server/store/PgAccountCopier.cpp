/*
 * Reads a whole SQLite account file into memory, then writes it to PostgreSQL in one transaction.
 * ReadAll comes first and closes the file before a connection is opened, so an unreadable file
 * leaves the target untouched, its schema included. The later steps build on one another: connect,
 * migrate, prepare, BEGIN, one insert per row, the id sequence, COMMIT. The first insert that
 * fails undoes those before it.
 */
#include "server/store/PgAccountCopier.h"

#include <optional>
#include <vector>

#include <sqlite3.h>

#include "server/common/AccountName.h"
#include "server/store/PgConnection.h"
#include "server/store/PgSchema.h"
#include "server/store/SqliteAccountStore.h"

namespace {

// The times are kept as text because that is how they go out as parameters; an empty optional
// becomes SQL NULL, so an unset time does not turn into 0.
struct Row {
  int64_t id = 0;
  std::string name, pwhash;
  int64_t score = 0;
  std::optional<std::string> created, lastLogin;
};

// Computed afresh rather than read, so a schema-1 file's names get theirs too; NULL when none.
std::optional<std::string> SkeletonOf(const std::string& name) {
  std::string sk = AccountName::Skeleton(name);
  if (sk.empty()) return std::nullopt;
  return sk;
}

std::optional<std::string> IntOrNull(sqlite3_stmt* s, int col) {
  if (sqlite3_column_type(s, col) == SQLITE_NULL) return std::nullopt;
  return std::to_string(sqlite3_column_int64(s, col));
}

std::string TextOf(sqlite3_stmt* s, int col) {
  const unsigned char* t = sqlite3_column_text(s, col);
  // The text is fetched before its length, since sqlite3_column_text may convert the value and
  // sqlite3_column_bytes then counts the converted form. NULL becomes an empty string.
  return t ? std::string(reinterpret_cast<const char*>(t), static_cast<size_t>(sqlite3_column_bytes(s, col))) : "";
}

bool ReadAll(const std::string& path, std::vector<Row>& rows, std::string& error) {
  sqlite3* db = nullptr;
  if (sqlite3_open_v2(path.c_str(), &db, SQLITE_OPEN_READONLY, nullptr) != SQLITE_OK) {
    error = "cannot open " + path + ": " + (db ? sqlite3_errmsg(db) : "out of memory");
    sqlite3_close(db);
    return false;
  }
  bool ok = false;
  sqlite3_stmt* s = nullptr;
  // Stays -1 when the file cannot be read as a database; SQLite reads it lazily, so that may show
  // only at this first statement. A database that never set user_version gives 0 and is refused
  // too.
  int version = -1;
  if (sqlite3_prepare_v2(db, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
    version = sqlite3_column_int(s, 0);
  sqlite3_finalize(s);
  s = nullptr;
  // Version 2 only adds the names' skeletons: both carry what is copied.
  if (version < 1 || version > SqliteAccountStore::kSchemaVersion) {
    error = version < 0 ? path + " is not a database: " + sqlite3_errmsg(db)
                        : path + " is not an account file this program knows (version " + std::to_string(version) + ")";
  } else if (sqlite3_prepare_v2(db, "SELECT id, name, pwhash, score, created, last_login FROM accounts ORDER BY id", -1,
                                &s, nullptr) != SQLITE_OK) {
    error = path + ": " + sqlite3_errmsg(db);
  } else {
    int rc;
    while ((rc = sqlite3_step(s)) == SQLITE_ROW) {
      Row r;
      r.id = sqlite3_column_int64(s, 0);
      r.name = TextOf(s, 1);
      r.pwhash = TextOf(s, 2);
      r.score = sqlite3_column_int64(s, 3);
      r.created = IntOrNull(s, 4);
      r.lastLogin = IntOrNull(s, 5);
      rows.push_back(std::move(r));
    }
    // Any result but a row ends the loop, and only SQLITE_DONE means the whole table was read.
    ok = rc == SQLITE_DONE;
    if (!ok) error = path + ": " + sqlite3_errmsg(db);
  }
  sqlite3_finalize(s);
  sqlite3_close(db);
  return ok;
}

}  // namespace

// The sequence is set to the highest id plus one and marked as not yet used: after a highest id of
// 41 the next new account gets 42, and in an empty table it gets 1.
int64_t PgAccountCopier::Copy(const std::string& sqlitePath, const Target& target, std::string& error) {
  std::vector<Row> rows;
  if (!ReadAll(sqlitePath, rows, error)) return -1;
  const auto timeout = std::chrono::milliseconds(target.timeoutMs);
  auto deadline = [&] { return PgConnection::Clock::now() + timeout; };
  PgConnection db;
  std::string why;
  const std::string where = PgConnection::Describe(target.dsn);
  if (!db.Connect(target.dsn, target.password, deadline(), why)) {
    error = "cannot reach the account database (" + where + "): " + why;
    return -1;
  }
  if (!PgSchema::Migrate(db, deadline(), why)) {
    error = why;
    return -1;
  }
  // The error text is stored before the ROLLBACK, whose own result is ignored. A closed connection
  // needs none, as the server drops its open transaction.
  auto step = [&](PgConnection::Result r, const std::string& what) {
    if (r.Ok()) return true;
    error = what + ": " + r.message;
    if (db.Connected()) db.Exec("ROLLBACK", deadline());
    return false;
  };
  if (!step(db.Prepare("copy_insert",
                       "INSERT INTO accounts (id, name, pwhash, score, created, last_login, skeleton) "
                       "VALUES ($1, $2, $3, $4, $5, $6, $7)",
                       deadline()),
            "cannot prepare the copy"))
    return -1;
  if (!step(db.Exec("BEGIN", deadline()), "cannot begin")) return -1;
  for (const Row& r : rows) {
    auto res = db.RunPrepared(
        "copy_insert",
        {std::to_string(r.id), r.name, r.pwhash, std::to_string(r.score), r.created, r.lastLogin, SkeletonOf(r.name)},
        deadline());
    if (!step(res, "account " + std::to_string(r.id) + " not copied, nothing copied")) return -1;
  }
  // New accounts continue past the copied ids.
  if (!step(db.Exec("SELECT setval(pg_get_serial_sequence('accounts', 'id'), "
                    "(SELECT COALESCE(max(id), 0) + 1 FROM accounts), false)",
                    deadline()),
            "cannot move the id sequence, nothing copied"))
    return -1;
  if (!step(db.Exec("COMMIT", deadline()), "cannot commit, nothing copied")) return -1;
  return static_cast<int64_t>(rows.size());
}
