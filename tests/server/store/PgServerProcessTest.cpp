// The server program on PostgreSQL as an operator runs it: --migrate, the schema checks at
// start, the password from a file or the environment (never in its output), a login, and
// `accounts copy` from a SQLite account file.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <thread>

#include <nlohmann/json.hpp>
#include <sqlite3.h>

#include "tests/server/LobbyFixture.h"
#include "tests/server/store/AccountStoreContract.h"
#include "tests/support/ChildProcess.h"

namespace {

namespace fs = std::filesystem;
using namespace store_test;

// Each test gets a directory of its own for the password file, the server's data and the captured
// output. The program runs as a child process, so the tests judge it by its exit status, its
// output, a real login and what ends up in the database.
class PgServerProcess : public ::testing::Test {
 protected:
  void SetUp() override {
    BP_REQUIRE_POSTGRES(server);
    pg = server;
    // The process id keeps test programs running side by side apart; an id can come round again,
    // so leftovers under that name are removed first.
    dir = fs::path(::testing::TempDir()) / ("pg-proc-" + std::to_string(::getpid()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    // The temporary stream closes at the end of the statement, so the file is complete before a
    // child reads it. The password is followed by a newline, which must not count as part of it.
    std::ofstream(dir / "password") << PostgresServer::kAppPassword << "\n";
  }
  void TearDown() override {
    // The child goes before the directory, because its data, ready file and log are in there. This
    // also covers a test that an ASSERT ended early.
    running.reset();
    fs::remove_all(dir);
  }
  // The program with the PostgreSQL backend on `dsn`, ports 0; its exit status, or -1 still
  // running after `limit` (then it is stopped).
  std::vector<std::string> Args(const std::string& dsn, std::vector<std::string> extra) {
    std::vector<std::string> argv{BP_SERVER_BIN, "--data-dir", (dir / "data").string(), "--ready-file",
                                  (dir / "ready.json").string()};
    // With port 0 the system picks free ports; the lobby's is read back from ready.json.
    for (std::string k : {"lobby.port=0", "relay.port=0", "ping.port=0", "http.port=0", "auth.strength=min",
                          "accounts.backend=postgres"}) {
      argv.push_back("--set");
      argv.push_back(k);
    }
    argv.push_back("--set");
    argv.push_back("accounts.dsn=" + dsn);
    argv.insert(argv.end(), extra.begin(), extra.end());
    return argv;
  }
  // Statuses the tests tell apart: 0 for success, 2 for a schema that does not fit or a bad
  // command line, 1 for work that failed, such as a refused password or a colliding copy.
  int Run(std::vector<std::string> argv, std::map<std::string, std::string> env = {}) {
    ChildProcess p(argv, env, (dir / "out.txt").string());
    return p.Wait(std::chrono::seconds(20));
  }
  std::string Output(const char* file = "out.txt") {
    std::ifstream in(dir / file);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  // Counts newline characters, so a last line without one is not counted: "a\nb" gives 1.
  static int Lines(const std::string& s) { return static_cast<int>(std::count(s.begin(), s.end(), '\n')); }

  PostgresServer* pg = nullptr;
  fs::path dir;
  std::unique_ptr<ChildProcess> running;
};

TEST_F(PgServerProcess, MigratesChecksTheSchemaAndServesWithAPasswordNeverShown) {
  const std::string db = pg->CreateDatabase(PostgresServer::kAppRole);
  ASSERT_FALSE(db.empty());
  const std::string dsn = pg->Dsn(db, PostgresServer::kAppRole);
  const std::string passwordFile = "accounts.password_file=" + (dir / "password").string();
  const std::map<std::string, std::string> envPassword{{"BOXPARTY_ACCOUNTS_PASSWORD", PostgresServer::kAppPassword}};

  // No schema yet: one line that says what to do, exit 2.
  EXPECT_EQ(Run(Args(dsn, {"--set", passwordFile})), 2);
  EXPECT_NE(Output().find("--migrate"), std::string::npos) << Output();
  EXPECT_EQ(Lines(Output()), 1) << Output();
  // A wrong password: refused, and neither password shows.
  EXPECT_EQ(Run(Args(dsn, {"--migrate"}), {{"BOXPARTY_ACCOUNTS_PASSWORD", "not-it-9d1c"}}), 1);
  EXPECT_EQ(Output().find("not-it-9d1c"), std::string::npos) << Output();
  // The user name must show: the output really describes the failed connection, and the password
  // is not missing merely because nothing was printed.
  EXPECT_NE(Output().find("user=bp_app"), std::string::npos) << Output();
  // Migrating (from the environment, then again from the file) succeeds both times.
  EXPECT_EQ(Run(Args(dsn, {"--migrate"}), envPassword), 0) << Output();
  EXPECT_EQ(Run(Args(dsn, {"--migrate", "--set", passwordFile})), 0) << Output();

  // Not Run(), which waits for the exit: this server has to stay up for the login. Its log has a
  // separate file.
  running = std::make_unique<ChildProcess>(Args(dsn, {"--set", passwordFile}), std::map<std::string, std::string>{},
                                           (dir / "server.log").string());
  nlohmann::json ready;
  for (int i = 0; i < 200 && ready.is_null(); ++i) {
    std::ifstream in(dir / "ready.json");
    if (in) ready = nlohmann::json::parse(in, nullptr, false);
    // The ready file may be caught half-written. Parsing without exceptions then gives a discarded
    // value, which is turned back into null so that the loop tries again, for up to 200 x 50 ms =
    // 10 s.
    if (ready.is_discarded()) ready = nullptr;
    if (ready.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  ASSERT_FALSE(ready.is_null()) << Output("server.log");
  {
    LobbyTestClient c(ready["lobby"].get<uint16_t>());
    jproto::LoginAuthRequest req;
    // The database has only just been migrated and holds no accounts, so this login has to create
    // one as well as look it up.
    req.set_name("operator");
    req.set_pwd("pw");
    c.Send(jproto::LOGIN_AUTH_REQUEST, req);
    auto r = c.RecvType(jproto::LOGIN_RESULT_NOTIFY);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->As<jproto::LoginResultNotify>().result(), jproto::AUTH_OK);
  }
  running->Stop();
  // Read after the stop, so that lines written while shutting down are searched for the password
  // too.
  const std::string log = Output("server.log");
  EXPECT_NE(log.find("accounts in PostgreSQL"), std::string::npos) << log;
  EXPECT_EQ(log.find(PostgresServer::kAppPassword), std::string::npos) << log;

  // A schema newer than the program: one line, exit 2, and --migrate refuses too.
  PgConnection admin;
  std::string error;
  auto deadline = PgConnection::Clock::now() + std::chrono::seconds(5);
  ASSERT_TRUE(admin.Connect(pg->Dsn(db), "", deadline, error)) << error;
  ASSERT_TRUE(admin.Exec("INSERT INTO schema_version VALUES (3, 0)", deadline).Ok());
  EXPECT_EQ(Run(Args(dsn, {"--set", passwordFile})), 2);
  EXPECT_NE(Output().find("newer than this server's"), std::string::npos) << Output();
  EXPECT_EQ(Lines(Output()), 1) << Output();
  EXPECT_EQ(Run(Args(dsn, {"--migrate", "--set", passwordFile})), 2);
}

TEST_F(PgServerProcess, AccountsCopyKeepsIdsHashesAndTotalsAndCopiesNothingTwice) {
  const std::string sqlitePath = (dir / "accounts.db").string();
  std::vector<Account> before;
  {
    SqliteAccountStore s;
    std::string error;
    ASSERT_TRUE(s.Open(sqlitePath, error)) << error;
    // Order matters below: before[0] is ann, before[1] is ben, and dee, added after the gap, is
    // last with the highest id.
    for (const std::string name : {"ann", "ben", "字字"}) before.push_back(*CreateNow(s, name, "hash-" + name).first);
    // A gap in the ids, a renewed hash and a total.
    CreateNow(s, "gone", "h");
    before.push_back(*CreateNow(s, "dee", "hash-dee").first);
    s.UpdateHash(before[1].id, "renewed");
    before[1].pwhash = "renewed";
    AddNow(s, {{before[0].id, 42}});
    before[0].score = 42;
  }
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(sqlitePath.c_str(), &db), SQLITE_OK);
    // If this delete failed, the copy would report 5 accounts instead of 4.
    sqlite3_exec(db, "DELETE FROM accounts WHERE name = 'gone'", nullptr, nullptr, nullptr);
    sqlite3_close(db);
  }
  const std::string db = pg->CreateDatabase(PostgresServer::kAppRole);
  const std::string dsn = pg->Dsn(db, PostgresServer::kAppRole);
  const std::map<std::string, std::string> env{{"BOXPARTY_ACCOUNTS_PASSWORD", PostgresServer::kAppPassword}};
  const std::vector<std::string> copy{BP_SERVER_BIN, "accounts", "copy", "--from", sqlitePath, "--to", dsn};

  // Nothing has migrated this database, so the copy has to set up the schema as well.
  ASSERT_EQ(Run(copy, env), 0) << Output();
  EXPECT_NE(Output().find("4 accounts copied"), std::string::npos) << Output();
  EXPECT_EQ(Output().find(PostgresServer::kAppPassword), std::string::npos) << Output();

  auto store = OpenPg(pg->Dsn(db));
  ASSERT_TRUE(store);
  for (const auto& a : before) {
    auto found = FindNow(*store, a.name);
    ASSERT_TRUE(found) << a.name;
    EXPECT_EQ(found->id, a.id) << a.name;
    EXPECT_EQ(found->pwhash, a.pwhash) << a.name;
    EXPECT_EQ(found->score, a.score) << a.name;
  }
  EXPECT_FALSE(FindNow(*store, "gone"));
  // New accounts continue past the highest id copied.
  auto fresh = CreateNow(*store, "newcomer", "h");
  ASSERT_TRUE(fresh.first);
  // PostgreSQL does not advance an identity column when rows are inserted with explicit ids.
  // Unless the copy moves it on, a new account could be given an id already taken.
  EXPECT_GT(fresh.first->id, before.back().id);

  // A second copy collides with the first: refused whole.
  EXPECT_EQ(Run(copy, env), 1);
  EXPECT_NE(Output().find("nothing copied"), std::string::npos) << Output();
  // A file that is not an account file, a missing one, a bad command line.
  std::ofstream(dir / "junk.db") << "not a database";
  EXPECT_EQ(Run({BP_SERVER_BIN, "accounts", "copy", "--from", (dir / "junk.db").string(), "--to", dsn}, env), 1);
  // SQLite by default creates a missing file when opening it, which must not pass for an empty
  // source here.
  EXPECT_EQ(Run({BP_SERVER_BIN, "accounts", "copy", "--from", (dir / "none.db").string(), "--to", dsn}, env), 1);
  EXPECT_EQ(Run({BP_SERVER_BIN, "accounts", "copy", "--from", sqlitePath}, env), 2);
  BarrierNow(*store);
  PgConnection check;
  std::string error;
  auto deadline = PgConnection::Clock::now() + std::chrono::seconds(5);
  ASSERT_TRUE(check.Connect(pg->Dsn(db), "", deadline, error));
  // Four copied accounts plus newcomer: the failed copies added nothing.
  EXPECT_EQ(check.Exec("SELECT count(*) FROM accounts", deadline).Int(0, 0), 5);
}

// Run in a child by the test below: starts the server and dies without any clean-up.
TEST(PgServerWatchdog, DISABLED_Crash) {
  BP_REQUIRE_POSTGRES(pg);
  std::printf("socket dir %s\n", pg->SocketDir().c_str());
  // Output to a file is buffered and abort() need not flush it; without this the parent might
  // never see the line.
  std::fflush(stdout);
  // Skips destructors and exit handlers, so the server's removal cannot depend on this process.
  std::abort();
}

// Runs this same program as a child that crashes, reads the socket directory from its output and
// waits for that directory to vanish.
TEST(PgServerWatchdog, AServerOutlivesNoCrashedTestProgram) {
  BP_REQUIRE_POSTGRES(pg);
  const std::string out = (fs::path(::testing::TempDir()) / ("pg-crash-" + std::to_string(::getpid()))).string();
  ChildProcess child(
      {ChildProcess::SelfPath(), "--gtest_also_run_disabled_tests", "--gtest_filter=PgServerWatchdog.DISABLED_Crash"},
      {}, out);
  EXPECT_NE(child.Wait(std::chrono::seconds(60)), 0);
  std::ifstream in(out);
  std::string text(std::istreambuf_iterator<char>(in), {});
  auto at = text.find("socket dir ");
  ASSERT_NE(at, std::string::npos) << text;
  // 11 is the length of "socket dir ". With the line at 0 and its newline at 17, the path is the 6
  // characters from 11.
  const std::string socketDir = text.substr(at + 11, text.find('\n', at) - at - 11);
  bool gone = false;
  // The clean-up happens after the child's death, on its own time, so it gets up to 10 s.
  for (int i = 0; i < 200 && !gone; ++i) {
    gone = !fs::exists(socketDir);
    if (!gone) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  EXPECT_TRUE(gone) << socketDir << " is still there";
  fs::remove(out);
}

}  // namespace
