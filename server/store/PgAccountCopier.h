#pragma once
// Moves every account of a SQLite account file into a PostgreSQL account database, ids,
// hashes, totals and times kept, in one transaction: a target that already holds one of the
// ids or names gets nothing. The target's schema is brought up to date first; afterwards its
// id sequence continues past the highest id copied. The SQLite file is only read.
#include <cstdint>
#include <string>

class PgAccountCopier {
 public:
  struct Target {
    std::string dsn;
    std::string password;
    int timeoutMs = 2000;  // for each statement
  };
  // The number of accounts copied, or -1 with `error` set.
  static int64_t Copy(const std::string& sqlitePath, const Target& target, std::string& error);
};
