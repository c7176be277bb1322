#pragma once
// The accounts, in one SQLite file, with the only connection to it on a thread of its own
// (the calls of IAccountStore queue work for that thread). Prepared statements only: names are
// user text. The schema is created in one place at open and versioned by PRAGMA user_version.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/common/JobPool.h"
#include "server/store/IAccountStore.h"

struct sqlite3;
struct sqlite3_stmt;

class SqliteAccountStore : public IAccountStore {
 public:
  SqliteAccountStore();
  ~SqliteAccountStore() override;
  SqliteAccountStore(const SqliteAccountStore&) = delete;
  SqliteAccountStore& operator=(const SqliteAccountStore&) = delete;

  // Opens (creating) the file, sets WAL, creates or checks the schema, starts the thread.
  // False with `error` set when the file cannot be used: unreadable, not a database, damaged
  // (PRAGMA quick_check), or empty although it exists (a missing file is a new database; an
  // empty one is what is left of a lost one, and running on it would free every old name).
  bool Open(const std::string& path, std::string& error);
  // Runs what is queued, closes the database and joins the thread.
  void Close();

  void Find(std::string name, AccountCallback done) override;
  void Create(std::string name, std::string pwhash, int64_t nowSec,
              std::function<void(std::optional<Account>, bool created)> done) override;
  void UpdateHash(int64_t id, std::string pwhash) override;
  void TouchLogin(int64_t id, int64_t nowSec) override;
  void AddScores(std::vector<std::pair<int64_t, int64_t>> deltas,
                 std::function<void(std::vector<std::pair<int64_t, int64_t>>)> done) override;
  void Barrier(std::function<void()> done) override;

  // 1: the accounts; 2: with each name's confusable skeleton, indexed.
  static constexpr int kSchemaVersion = 2;

 private:
  void Post(std::function<void()> job);
  std::optional<Account> FindNow(const std::string& name, bool* failed = nullptr);
  bool Exec(const char* sql);
  bool FillSkeletons();
  std::optional<Account> LookAlikeNow(const std::string& skeleton, const std::string& name);
  void LogDbError(const char* what);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* updateHash_ = nullptr;
  sqlite3_stmt* touch_ = nullptr;
  sqlite3_stmt* addScore_ = nullptr;
  sqlite3_stmt* getScore_ = nullptr;
  sqlite3_stmt* lookAlike_ = nullptr;

  JobPool jobs_;  // one thread: the database is used by it alone
};
