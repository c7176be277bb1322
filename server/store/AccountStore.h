#pragma once
// The accounts, in one SQLite file, with the only connection to it on a thread of its own.
// Every call queues work for that thread and returns at once; callbacks run on the store's
// thread, so the caller posts them to its own context. Prepared statements only: names are
// user text. The schema is created in one place at open and versioned by PRAGMA user_version.

#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "server/common/JobPool.h"

struct sqlite3;
struct sqlite3_stmt;

struct Account {
  int64_t id = 0;
  std::string name;
  std::string pwhash;
  int64_t score = 0;
};

class AccountStore {
 public:
  AccountStore();
  ~AccountStore();
  AccountStore(const AccountStore&) = delete;
  AccountStore& operator=(const AccountStore&) = delete;

  // Opens (creating) the file, sets WAL, creates or checks the schema, starts the thread.
  // False with `error` set when the file cannot be used.
  bool Open(const std::string& path, std::string& error);
  // Runs what is queued, closes the database and joins the thread.
  void Close();

  using AccountCallback = std::function<void(std::optional<Account>)>;
  void Find(std::string name, AccountCallback done);
  // Creates the account; when the name was taken in the meantime, `done` gets the existing
  // account with created = false (the caller then verifies against it). nullopt: a database error.
  void Create(std::string name, std::string pwhash, int64_t nowSec,
              std::function<void(std::optional<Account>, bool created)> done);
  void UpdateHash(int64_t id, std::string pwhash);
  void TouchLogin(int64_t id, int64_t nowSec);
  // Adds every delta in one transaction; `done` gets each account's new total (empty on failure).
  void AddScores(std::vector<std::pair<int64_t, int64_t>> deltas,
                 std::function<void(std::vector<std::pair<int64_t, int64_t>>)> done);
  // Runs `done` on the store thread once everything queued before it has run (tests, shutdown).
  void Barrier(std::function<void()> done);

  static constexpr int kSchemaVersion = 1;

 private:
  void Post(std::function<void()> job);
  std::optional<Account> FindNow(const std::string& name);
  bool Exec(const char* sql);
  void LogDbError(const char* what);

  sqlite3* db_ = nullptr;
  sqlite3_stmt* find_ = nullptr;
  sqlite3_stmt* insert_ = nullptr;
  sqlite3_stmt* updateHash_ = nullptr;
  sqlite3_stmt* touch_ = nullptr;
  sqlite3_stmt* addScore_ = nullptr;
  sqlite3_stmt* getScore_ = nullptr;

  JobPool jobs_;  // one thread: the database is used by it alone
};
