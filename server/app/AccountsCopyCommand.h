#pragma once
// `boxparty-server accounts copy --from ACCOUNTS.DB --to DSN [--password-file FILE]`: every
// account of a SQLite account file into a PostgreSQL account database, ids kept (the
// password as for the server: the file, else $BOXPARTY_ACCOUNTS_PASSWORD, else libpq's own).
#include <string>
#include <vector>

class AccountsCopyCommand {
 public:
  // Whether `args` (after the program name) are this command.
  static bool Matches(const std::vector<std::string>& args);
  // The exit status: 0 copied, 1 nothing copied, 2 a bad command line.
  static int Run(const std::vector<std::string>& args);
};
