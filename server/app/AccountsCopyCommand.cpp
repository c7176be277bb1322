/*
 * Reads the command line of the account copy, fetches the target's password and leaves the copying
 * to PgAccountCopier. A bad command line ends with status 2 before the password file or a database
 * is touched; later failures print their error and end with 1.
 */
#include "server/app/AccountsCopyCommand.h"

#include <cstdio>

#include "server/app/AccountBackend.h"
#include "server/store/PgAccountCopier.h"
#include "server/store/PgConnection.h"

bool AccountsCopyCommand::Matches(const std::vector<std::string>& args) {
  return args.size() >= 2 && args[0] == "accounts" && args[1] == "copy";
}

int AccountsCopyCommand::Run(const std::vector<std::string>& args) {
  std::string from, passwordFile;
  PgAccountCopier::Target target;
  bool haveTo = false;
  for (size_t i = 2; i < args.size(); ++i) {
    const std::string& a = args[i];
    // `into` points at the variable the option fills, and null marks an unknown option. With "--to
    // X" at index 2, args[3] is stored and the loop goes on at 4; a repeated option overwrites the
    // earlier value.
    std::string* into = a == "--from"            ? &from
                        : a == "--to"            ? &target.dsn
                        : a == "--password-file" ? &passwordFile
                                                 : nullptr;
    if (!into || i + 1 >= args.size()) {
      std::fprintf(stderr, "boxparty-server accounts copy: %s %s\n", a.c_str(), into ? "needs a value" : "is unknown");
      return 2;
    }
    *into = args[++i];
    // Records that --to was given, not that it has text: an empty DSN is accepted, an empty --from
    // is not.
    haveTo = haveTo || into == &target.dsn;
  }
  if (from.empty() || !haveTo) {
    std::fputs("usage: boxparty-server accounts copy --from ACCOUNTS.DB --to DSN [--password-file FILE]\n", stderr);
    return 2;
  }
  std::string error;
  if (!AccountBackend::ReadPassword(passwordFile, target.password, error)) {
    std::fprintf(stderr, "boxparty-server: %s\n", error.c_str());
    return 1;
  }
  target.timeoutMs = 30000;
  int64_t n = PgAccountCopier::Copy(from, target, error);
  if (n < 0) {
    std::fprintf(stderr, "boxparty-server: %s\n", error.c_str());
    return 1;
  }
  std::printf("%lld accounts copied from %s to %s\n", static_cast<long long>(n), from.c_str(),
              PgConnection::Describe(target.dsn).c_str());
  return 0;
}
