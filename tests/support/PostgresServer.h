#pragma once
// A PostgreSQL server of the test program's own: initdb into a temporary folder (as the
// postgres user when run as root, since initdb refuses root), then `postgres` listening only
// on a Unix socket in that folder (no port to clash with), fsync off. One per test program,
// started at first use, a fresh database per test. It stops with the program: by pid at a
// normal exit, and through a watchdog (its own session, reading a pipe only this program
// holds) when the program dies in any other way; the watchdog then stops the server by the
// pid in its pid file and removes the folder.
#include <memory>
#include <string>
#include <vector>

#include <sys/types.h>

class PostgresServer {
 public:
  // The program's server, started on the first call. nullptr with `why` set when PostgreSQL
  // is not installed or does not start.
  static PostgresServer* Shared(std::string* why = nullptr);
  // Whether a test must fail rather than skip without PostgreSQL (CI=true).
  static bool Required();

  ~PostgresServer();
  PostgresServer(const PostgresServer&) = delete;
  PostgresServer& operator=(const PostgresServer&) = delete;

  // A new, empty database owned by `owner` (the superuser "postgres" or kAppRole); its name.
  std::string CreateDatabase(const std::string& owner = "postgres");
  // The DSN of a database (as the superuser when no user is given).
  std::string Dsn(const std::string& database, const std::string& user = "postgres") const;

  // A role that must give its password (kAppPassword): the server asks every other role but
  // the superuser for one.
  static constexpr const char* kAppRole = "bp_app";
  static constexpr const char* kAppPassword = "app-secret-7f3a";

  // An outage: `pg_ctl stop -m immediate` (a frozen cluster is signalled directly, so a
  // request in flight gets no answer); Start() brings the same cluster back.
  bool Stop();
  bool Start();
  // Every process of the cluster stopped (SIGSTOP) or resumed: a database that hangs.
  void Freeze();
  void Thaw();

  const std::string& SocketDir() const { return dir_; }

 private:
  PostgresServer() = default;
  bool Init(std::string& why);
  bool WaitReady(int seconds);
  pid_t PostmasterPid() const;
  // Runs a program of PostgreSQL to its end (as the postgres user when root); its status.
  int RunTool(const std::string& tool, const std::vector<std::string>& args, const std::string& log);
  std::vector<std::string> Command(const std::string& tool) const;
  bool Admin(const std::string& sql);
  void SignalCluster(int sig);

  std::string bin_;
  std::string dir_;
  bool root_ = false;
  pid_t launcher_ = -1;  // runuser or postgres itself
  pid_t watchdog_ = -1;
  int watchdogPipe_ = -1;
  int nextDatabase_ = 0;
  bool frozen_ = false;
};

// In a test: the shared server, or a skip (a failure under CI=true) when there is none.
#define BP_REQUIRE_POSTGRES(var)                                             \
  PostgresServer* var = nullptr;                                             \
  {                                                                          \
    std::string bp_pg_why;                                                   \
    var = PostgresServer::Shared(&bp_pg_why);                                \
    if (!var) {                                                              \
      if (PostgresServer::Required()) FAIL() << "PostgreSQL: " << bp_pg_why; \
      GTEST_SKIP() << "PostgreSQL: " << bp_pg_why;                           \
    }                                                                        \
  }
