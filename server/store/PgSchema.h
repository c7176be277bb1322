#pragma once
// The account tables in PostgreSQL and their version. Each version's changes run in one
// transaction together with the row that records it in `schema_version`, so a schema is
// either wholly at a version or untouched. Only statements CockroachDB runs as well.
#include <string>

#include "server/store/PgConnection.h"

class PgSchema {
 public:
  // The version this program reads and writes. 1: the accounts; 2: with each name's
  // confusable skeleton, indexed.
  static constexpr int kVersion = 2;

  // The database's version: 0 when it has no schema yet, -1 on an error (`error` set).
  static int ReadVersion(PgConnection& db, PgConnection::Clock::time_point deadline, std::string& error);
  // Brings the schema up to kVersion. False with `error` set, also for a newer schema.
  static bool Migrate(PgConnection& db, PgConnection::Clock::time_point deadline, std::string& error);
};
