#pragma once
// The account store the settings choose (accounts.backend): the SQLite file in the data
// folder or the PostgreSQL database of accounts.dsn, whose password comes from
// accounts.password_file or $BOXPARTY_ACCOUNTS_PASSWORD and is never written to a log.
#include <memory>
#include <string>

#include "server/common/ServerConfig.h"
#include "server/store/IAccountStore.h"

class AccountBackend {
 public:
  // The environment variable read for the password when no file is set.
  static constexpr const char* kPasswordVariable = "BOXPARTY_ACCOUNTS_PASSWORD";

  // The open store, or nullptr with `error` set (one line) and `exitCode`: 2 for a schema
  // this program cannot use as it is, else 1.
  static std::unique_ptr<IAccountStore> Open(const ServerConfig& config, std::string& error, int& exitCode);
  // --migrate: the schema brought up to date; the exit status (0, or 1/2 with `error` set).
  static int Migrate(const ServerConfig& config, std::string& error);
  // The password from `file` (its first line), else from the environment, else empty.
  static bool ReadPassword(const std::string& file, std::string& password, std::string& error);
};
