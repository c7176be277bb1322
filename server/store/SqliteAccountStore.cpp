/*
 * Keeps the accounts in one SQLite file and answers each request as a job on a pool with a single
 * worker. Open checks the file, brings its schema up to date and prepares the statements on the
 * caller's thread, and starts the worker last. From then on the jobs share db_ and the prepared
 * statements without a lock, since they run one at a time. The public calls move their arguments
 * into a job and return, so callbacks run on the worker. Close stops the pool before it finalizes
 * what the jobs use.
 */
#include "server/store/SqliteAccountStore.h"

#include <fcntl.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include "base/Log.h"
#include "server/common/AccountName.h"

namespace {
constexpr const char* kComp = "db";

// Makes a shared statement ready for its next run on every way out of a scope. Without the reset a
// SELECT stopped at its first row would keep its read transaction open.
struct Reset {
  sqlite3_stmt* s;
  ~Reset() {
    sqlite3_reset(s);
    sqlite3_clear_bindings(s);
  }
};
}  // namespace

SqliteAccountStore::SqliteAccountStore() = default;

SqliteAccountStore::~SqliteAccountStore() { Close(); }

// Rows are discarded, so this suits statements where only success matters. SQLite allocates the
// message, and the caller has to free it.
bool SqliteAccountStore::Exec(const char* sql) {
  char* msg = nullptr;
  if (sqlite3_exec(db_, sql, nullptr, nullptr, &msg) != SQLITE_OK) {
    Log::ErrorAt(kComp, 0, "{}: {}", sql, msg ? msg : "?");
    sqlite3_free(msg);
    return false;
  }
  return true;
}

// sqlite3_errmsg describes the latest call on the connection, so log before making another one.
void SqliteAccountStore::LogDbError(const char* what) { Log::ErrorAt(kComp, 0, "{}: {}", what, sqlite3_errmsg(db_)); }

bool SqliteAccountStore::Open(const std::string& path, std::string& error) {
  struct stat st {};
  // A failing stat is let through: a missing file is created below.
  if (::stat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode) && st.st_size == 0) {
    error = "the database " + path + " exists but is empty: restore it from a backup or remove it";
    return false;
  }
  // Created 0600 before SQLite opens it, so the hashes are never readable by others.
  int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
  if (fd < 0) {
    error = "cannot open " + path;
    return false;
  }
  ::close(fd);
  // SQLite's own locking is left out (NOMUTEX), which holds only while no two threads use the
  // connection at once.
  if (sqlite3_open_v2(path.c_str(), &db_, SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_NOMUTEX, nullptr) !=
      SQLITE_OK) {
    // A failed open usually still yields a handle, which carries the message and must be closed;
    // it is null only when memory ran out.
    error = std::string("cannot open the database: ") + (db_ ? sqlite3_errmsg(db_) : "out of memory");
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  // A lock held by another connection is waited for up to two seconds before a statement fails as
  // busy.
  sqlite3_busy_timeout(db_, 2000);
  int version = -1;
  {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA user_version", -1, &s, nullptr) == SQLITE_OK && sqlite3_step(s) == SQLITE_ROW)
      version = sqlite3_column_int(s, 0);
    sqlite3_finalize(s);
  }
  if (version < 0) {
    error = std::string("not a database: ") + path + ": " + sqlite3_errmsg(db_);
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  if (version > 0) {
    std::string verdict;
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "PRAGMA quick_check", -1, &s, nullptr) == SQLITE_OK) {
      while (sqlite3_step(s) == SQLITE_ROW) {
        const auto* t = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
        // A sound file gives the single row "ok", a damaged one a row per problem. Nothing is
        // added once the text has reached 200 bytes.
        if (verdict.size() < 200) verdict += (verdict.empty() ? "" : "; ") + std::string(t ? t : "?");
      }
    }
    // No row at all means the check could not run; the error text then stands as the verdict and,
    // not being "ok", refuses the file.
    if (verdict.empty()) verdict = sqlite3_errmsg(db_);
    sqlite3_finalize(s);
    if (verdict != "ok") {
      error = "the database " + path + " is damaged (" + verdict + "): restore it from a backup";
      sqlite3_close(db_);
      db_ = nullptr;
      return false;
    }
  }
  // Comes before the journal and schema statements, so a newer file is refused before they touch
  // it.
  if (version > kSchemaVersion) {
    error = "the database is of a newer version (" + std::to_string(version) + ")";
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  // WAL mode is stored in the file, but synchronous belongs to the connection and is set at each
  // open.
  bool ok = Exec("PRAGMA journal_mode=WAL") && Exec("PRAGMA synchronous=NORMAL");
  // A new file takes both steps in one open, 0 to 1 and then 1 to 2. The version is set inside the
  // transaction, so it is committed together with the table.
  if (ok && version == 0) {
    ok = Exec("BEGIN") &&
         Exec(
             "CREATE TABLE IF NOT EXISTS accounts(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, "
             "pwhash TEXT NOT NULL, score INTEGER NOT NULL DEFAULT 0, created INTEGER, last_login INTEGER)") &&
         Exec("PRAGMA user_version=1") && Exec("COMMIT");
    version = ok ? 1 : version;
  }
  // Version 2: each name's confusable skeleton, indexed, so a look-alike of an existing name
  // is found at creation. An older file is upgraded in place and its names get theirs now.
  if (ok && version == 1) {
    // FillSkeletons runs inside this transaction, after the column exists, so a failure there also
    // takes back the column and the index.
    ok = Exec("BEGIN") && Exec("ALTER TABLE accounts ADD COLUMN skeleton TEXT") &&
         Exec("CREATE INDEX IF NOT EXISTS accounts_skeleton ON accounts(skeleton)") && FillSkeletons() &&
         Exec("PRAGMA user_version=2") && Exec("COMMIT");
    if (!ok) Exec("ROLLBACK");
  }
  // After the first failure the remaining calls do nothing, which keeps the first message in
  // `error`.
  auto prep = [&](const char* sql, sqlite3_stmt** out) {
    if (!ok) return;
    if (sqlite3_prepare_v3(db_, sql, -1, SQLITE_PREPARE_PERSISTENT, out, nullptr) != SQLITE_OK) {
      error = std::string("cannot prepare: ") + sqlite3_errmsg(db_);
      ok = false;
    }
  };
  // FindNow and LookAlikeNow read these columns by position, so a change of order here must be
  // made there too.
  prep("SELECT id, name, pwhash, score FROM accounts WHERE name = ?1", &find_);
  prep("INSERT INTO accounts(name, pwhash, score, created, last_login, skeleton) VALUES(?1, ?2, 0, ?3, ?3, ?4)",
       &insert_);
  // The exact name is excluded, so asking for an existing name goes on to the insert and meets the
  // UNIQUE constraint there.
  prep("SELECT id, name, pwhash, score FROM accounts WHERE skeleton = ?1 AND name <> ?2 LIMIT 1", &lookAlike_);
  prep("UPDATE accounts SET pwhash = ?2 WHERE id = ?1", &updateHash_);
  prep("UPDATE accounts SET last_login = ?2 WHERE id = ?1", &touch_);
  // Totals stay within the int32 score the client is sent.
  prep("UPDATE accounts SET score = min(max(score + ?2, -2147483648), 2147483647) WHERE id = ?1", &addScore_);
  prep("SELECT score FROM accounts WHERE id = ?1", &getScore_);
  if (!ok) {
    if (error.empty()) error = std::string("cannot set up the database: ") + sqlite3_errmsg(db_);
    // Finalizing a null statement does nothing, so those never prepared need no check. All must go
    // before sqlite3_close, which refuses to close while one is left.
    for (auto* s : {find_, insert_, updateHash_, touch_, addScore_, getScore_, lookAlike_}) sqlite3_finalize(s);
    find_ = insert_ = updateHash_ = touch_ = addScore_ = getScore_ = lookAlike_ = nullptr;
    sqlite3_close(db_);
    db_ = nullptr;
    return false;
  }
  ::chmod(path.c_str(), 0600);
  jobs_.Start(1);
  return true;
}

// The destructor calls this too; after an earlier Close, db_ is null and the database part is
// skipped.
void SqliteAccountStore::Close() {
  // Queued work still runs: those writes were promised to their callers.
  jobs_.Stop(true);
  if (db_) {
    for (auto* s : {find_, insert_, updateHash_, touch_, addScore_, getScore_, lookAlike_}) sqlite3_finalize(s);
    find_ = insert_ = updateHash_ = touch_ = addScore_ = getScore_ = lookAlike_ = nullptr;
    // Folds the write-ahead log back into the file, so the closed database is one file.
    sqlite3_wal_checkpoint_v2(db_, nullptr, SQLITE_CHECKPOINT_TRUNCATE, nullptr, nullptr);
    sqlite3_close(db_);
    db_ = nullptr;
  }
}

void SqliteAccountStore::Post(std::function<void()> job) { jobs_.Post(std::move(job)); }

// Uses find_, so it belongs on the worker. No account with `failed` false means the name does not
// exist; `failed` true means that could not be told.
std::optional<Account> SqliteAccountStore::FindNow(const std::string& name, bool* failed) {
  Reset r{find_};
  sqlite3_bind_text(find_, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  int rc = sqlite3_step(find_);
  if (failed) *failed = rc != SQLITE_ROW && rc != SQLITE_DONE;
  if (rc != SQLITE_ROW) {
    if (rc != SQLITE_DONE) LogDbError("find");
    return std::nullopt;
  }
  const auto* hash = sqlite3_column_text(find_, 2);
  // Reported as a failure and not as a missing account, so the caller does not take the name for a
  // free one.
  if (!hash || sqlite3_column_bytes(find_, 2) == 0) {
    Log::ErrorAt(kComp, 0, "find: account {} has no password hash", sqlite3_column_int64(find_, 0));
    if (failed) *failed = true;
    return std::nullopt;
  }
  Account a;
  a.id = sqlite3_column_int64(find_, 0);
  a.name = reinterpret_cast<const char*>(sqlite3_column_text(find_, 1));
  a.pwhash = reinterpret_cast<const char*>(sqlite3_column_text(find_, 2));
  a.score = sqlite3_column_int64(find_, 3);
  return a;
}

void SqliteAccountStore::Find(std::string name, AccountCallback done) {
  Post([this, name = std::move(name), done = std::move(done)] {
    bool failed = false;
    auto a = FindNow(name, &failed);
    done(std::move(a), failed);
  });
}

// Reads all rows before updating any, so the table does not change under a running SELECT. It
// opens no transaction itself and relies on the caller's to undo a partial run.
bool SqliteAccountStore::FillSkeletons() {
  std::vector<std::pair<int64_t, std::string>> rows;
  {
    sqlite3_stmt* s = nullptr;
    if (sqlite3_prepare_v2(db_, "SELECT id, name FROM accounts WHERE skeleton IS NULL", -1, &s, nullptr) != SQLITE_OK) {
      LogDbError("skeletons");
      return false;
    }
    while (sqlite3_step(s) == SQLITE_ROW) {
      const auto* n = reinterpret_cast<const char*>(sqlite3_column_text(s, 1));
      rows.emplace_back(sqlite3_column_int64(s, 0), n ? n : "");
    }
    sqlite3_finalize(s);
  }
  sqlite3_stmt* u = nullptr;
  if (sqlite3_prepare_v2(db_, "UPDATE accounts SET skeleton = ?2 WHERE id = ?1", -1, &u, nullptr) != SQLITE_OK) {
    LogDbError("skeletons");
    return false;
  }
  bool ok = true;
  for (const auto& [id, name] : rows) {
    const std::string sk = AccountName::Skeleton(name);
    sqlite3_bind_int64(u, 1, id);
    // NULL equals nothing in SQL, so names with an empty skeleton never count as look-alikes of
    // each other.
    if (sk.empty()) sqlite3_bind_null(u, 2);
    else sqlite3_bind_text(u, 2, sk.data(), static_cast<int>(sk.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(u) != SQLITE_DONE) ok = false;
    sqlite3_reset(u);
  }
  sqlite3_finalize(u);
  if (!ok) LogDbError("skeletons");
  else if (!rows.empty()) Log::InfoAt(kComp, 0, "skeletons computed for {} existing names", rows.size());
  return ok;
}

// The account returned has no pwhash; only its id, name and score are filled in.
std::optional<Account> SqliteAccountStore::LookAlikeNow(const std::string& skeleton, const std::string& name) {
  if (skeleton.empty()) return std::nullopt;
  Reset r{lookAlike_};
  sqlite3_bind_text(lookAlike_, 1, skeleton.data(), static_cast<int>(skeleton.size()), SQLITE_TRANSIENT);
  sqlite3_bind_text(lookAlike_, 2, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
  if (sqlite3_step(lookAlike_) != SQLITE_ROW) return std::nullopt;
  Account a;
  a.id = sqlite3_column_int64(lookAlike_, 0);
  a.name = reinterpret_cast<const char*>(sqlite3_column_text(lookAlike_, 1));
  a.score = sqlite3_column_int64(lookAlike_, 3);
  return a;
}

// `done` gets true with the new account. With false it gets a look-alike, the existing account of
// that very name, or nothing when the lookup found none or failed.
void SqliteAccountStore::Create(std::string name, std::string pwhash, int64_t nowSec,
                                std::function<void(std::optional<Account>, bool)> done) {
  Post([this, name = std::move(name), pwhash = std::move(pwhash), nowSec, done = std::move(done)] {
    const std::string skeleton = AccountName::Skeleton(name);
    // A name that looks like an existing one: that account comes back, its name not the one
    // asked for, and nothing is made.
    if (auto other = LookAlikeNow(skeleton, name)) {
      done(other, false);
      return;
    }
    int rc;
    {
      // The inner scope resets insert_ before `done` or FindNow runs.
      Reset r{insert_};
      sqlite3_bind_text(insert_, 1, name.data(), static_cast<int>(name.size()), SQLITE_TRANSIENT);
      sqlite3_bind_text(insert_, 2, pwhash.data(), static_cast<int>(pwhash.size()), SQLITE_TRANSIENT);
      sqlite3_bind_int64(insert_, 3, nowSec);
      if (skeleton.empty()) sqlite3_bind_null(insert_, 4);
      else sqlite3_bind_text(insert_, 4, skeleton.data(), static_cast<int>(skeleton.size()), SQLITE_TRANSIENT);
      rc = sqlite3_step(insert_);
    }
    if (rc == SQLITE_DONE) {
      Account a;
      // The id column is an INTEGER PRIMARY KEY and so is the rowid itself; no other insert can
      // come between on this connection.
      a.id = sqlite3_last_insert_rowid(db_);
      a.name = name;
      a.pwhash = pwhash;
      done(a, true);
      return;
    }
    // A constraint failure is the expected sign of a taken name, so it is not logged.
    if (rc != SQLITE_CONSTRAINT) LogDbError("create");
    // Taken in the meantime (two first logins at once): the second verifies against the first.
    done(FindNow(name), false);
  });
}

// An unknown id changes no row and still ends in SQLITE_DONE, so it leaves no log line.
void SqliteAccountStore::UpdateHash(int64_t id, std::string pwhash) {
  Post([this, id, pwhash = std::move(pwhash)] {
    Reset r{updateHash_};
    sqlite3_bind_int64(updateHash_, 1, id);
    sqlite3_bind_text(updateHash_, 2, pwhash.data(), static_cast<int>(pwhash.size()), SQLITE_TRANSIENT);
    if (sqlite3_step(updateHash_) != SQLITE_DONE) LogDbError("rehash");
  });
}

void SqliteAccountStore::TouchLogin(int64_t id, int64_t nowSec) {
  Post([this, id, nowSec] {
    Reset r{touch_};
    sqlite3_bind_int64(touch_, 1, id);
    sqlite3_bind_int64(touch_, 2, nowSec);
    if (sqlite3_step(touch_) != SQLITE_DONE) LogDbError("last login");
  });
}

// All deltas are applied or none, and `done` gets an empty list on failure. Totals are read after
// every delta is in: with a score of 10, the deltas (7, 5) and (7, 3) give (7, 18) twice. An
// unknown id is left out.
void SqliteAccountStore::AddScores(std::vector<std::pair<int64_t, int64_t>> deltas,
                                   std::function<void(std::vector<std::pair<int64_t, int64_t>>)> done) {
  Post([this, deltas = std::move(deltas), done = std::move(done)] {
    std::vector<std::pair<int64_t, int64_t>> totals;
    // IMMEDIATE takes the write lock here, so waiting for another writer happens before the first
    // update.
    bool ok = Exec("BEGIN IMMEDIATE");
    for (const auto& [id, delta] : deltas) {
      if (!ok) break;
      Reset r{addScore_};
      sqlite3_bind_int64(addScore_, 1, id);
      sqlite3_bind_int64(addScore_, 2, delta);
      if (sqlite3_step(addScore_) != SQLITE_DONE) {
        LogDbError("add score");
        ok = false;
      }
    }
    for (const auto& [id, delta] : deltas) {
      if (!ok) break;
      Reset r{getScore_};
      sqlite3_bind_int64(getScore_, 1, id);
      if (sqlite3_step(getScore_) == SQLITE_ROW) totals.emplace_back(id, sqlite3_column_int64(getScore_, 0));
    }
    if (ok) ok = Exec("COMMIT");
    if (!ok) {
      Exec("ROLLBACK");
      totals.clear();
    }
    if (done) done(std::move(totals));
  });
}

void SqliteAccountStore::Barrier(std::function<void()> done) { Post(std::move(done)); }
