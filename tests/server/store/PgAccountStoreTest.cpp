// The PostgreSQL store where it differs from one SQLite file: several fronts on one
// database, schema versions, and a database that goes away or stops answering.
#include <atomic>
#include <thread>

#include "tests/server/LobbyFixture.h"
#include "tests/server/store/AccountStoreContract.h"

namespace {

using namespace store_test;
using namespace std::chrono_literals;

int64_t CountAccounts(const std::string& dsn) {
  PgConnection c;
  std::string error;
  auto deadline = PgConnection::Clock::now() + 5s;
  if (!c.Connect(dsn, "", deadline, error)) return -1;
  auto r = c.Exec("SELECT count(*) FROM accounts", deadline);
  return r.Ok() ? r.Int(0, 0) : -1;
}

TEST(PgAccountStore, OneNewNameFromTwoFrontsAtOnceMakesOneAccount) {
  BP_REQUIRE_POSTGRES(pg);
  const std::string dsn = FreshPgDatabase(*pg);
  auto front1 = OpenPg(dsn), front2 = OpenPg(dsn);
  ASSERT_TRUE(front1 && front2);
  constexpr int kNames = 40;
  for (int i = 0; i < kNames; ++i) {
    const std::string name = "racer" + std::to_string(i);
    auto one = std::async(std::launch::async, [&] { return CreateNow(*front1, name, "hash1"); });
    auto two = std::async(std::launch::async, [&] { return CreateNow(*front2, name, "hash2"); });
    auto [a, aCreated] = one.get();
    auto [b, bCreated] = two.get();
    ASSERT_TRUE(a && b) << name;
    EXPECT_NE(aCreated, bCreated) << name;
    EXPECT_EQ(a->id, b->id) << name;
    // The one that lost the race verifies against the winner's hash.
    EXPECT_EQ(a->pwhash, b->pwhash) << name;
  }
  EXPECT_EQ(CountAccounts(dsn), kNames);
}

// Two fronts adding up battles of the same players at once: under PostgreSQL's default
// isolation the second update waits for the first; under SERIALIZABLE (CockroachDB's only
// one) the loser gets SQLSTATE 40001 and the store runs its transaction again.
TEST(PgAccountStore, TwoBattlesTotalsAtOnceLoseNothing) {
  BP_REQUIRE_POSTGRES(pg);
  for (const char* isolation : {"read committed", "serializable"}) {
    SCOPED_TRACE(isolation);
    const std::string dsn = FreshPgDatabase(*pg);
    {
      PgConnection admin;
      std::string error;
      auto deadline = PgConnection::Clock::now() + 5s;
      ASSERT_TRUE(admin.Connect(dsn, "", deadline, error)) << error;
      const std::string name = admin.Exec("SELECT current_database()", deadline).Text(0, 0);
      ASSERT_TRUE(
          admin.Exec("ALTER DATABASE " + name + " SET default_transaction_isolation = '" + isolation + "'", deadline)
              .Ok());
    }
    auto front1 = OpenPg(dsn), front2 = OpenPg(dsn);
    ASSERT_TRUE(front1 && front2);
    auto a = CreateNow(*front1, "a", "h").first, b = CreateNow(*front1, "b", "h").first;
    ASSERT_TRUE(a && b);
    constexpr int kBattles = 100;
    std::atomic<int> failures{0};
    auto battles = [&](PgAccountStore& s, std::vector<std::pair<int64_t, int64_t>> deltas) {
      for (int i = 0; i < kBattles; ++i) {
        s.AddScores(deltas, [&](std::vector<std::pair<int64_t, int64_t>> totals) {
          if (totals.size() != 2) ++failures;
        });
      }
    };
    // The same two players in opposite orders: rows locked in id order never deadlock.
    std::thread t1([&] { battles(*front1, {{a->id, 1}, {b->id, 3}}); });
    std::thread t2([&] { battles(*front2, {{b->id, 2}, {a->id, 5}}); });
    t1.join();
    t2.join();
    BarrierNow(*front1);
    BarrierNow(*front2);
    EXPECT_EQ(failures.load(), 0);
    EXPECT_EQ(FindNow(*front1, "a")->score, kBattles * 6);
    EXPECT_EQ(FindNow(*front1, "b")->score, kBattles * 5);
    if (std::string(isolation) == "serializable") {
      EXPECT_GT(front1->Retries() + front2->Retries(), 0u);
    }
  }
}

TEST(PgAccountStore, OnlyTheSchemaVersionItKnowsOpens) {
  BP_REQUIRE_POSTGRES(pg);
  struct Case {
    const char* what;
    bool migrate;
    const char* extra;  // run after migrating
    bool opens;
    const char* says;
  } cases[] = {
      {"no schema yet", false, nullptr, false, "run boxparty-server --migrate"},
      {"this version", true, nullptr, true, ""},
      {"a newer version", true, "INSERT INTO schema_version VALUES (3, 0)", false, "newer than this server's 2"},
  };
  for (const auto& k : cases) {
    const std::string dsn = FreshPgDatabase(*pg, k.migrate);
    ASSERT_FALSE(dsn.empty()) << k.what;
    auto deadline = PgConnection::Clock::now() + 5s;
    PgConnection admin;
    std::string error;
    ASSERT_TRUE(admin.Connect(dsn, "", deadline, error)) << error;
    if (k.extra) {
      ASSERT_TRUE(admin.Exec(k.extra, deadline).Ok()) << k.what;
    }
    PgAccountStore store;
    PgAccountStore::Options o;
    o.dsn = dsn;
    PgAccountStore::OpenFailure failure;
    EXPECT_EQ(store.Open(o, error, &failure), k.opens) << k.what;
    EXPECT_EQ(failure, k.opens ? PgAccountStore::OpenFailure::kNone : PgAccountStore::OpenFailure::kSchema) << k.what;
    EXPECT_NE(error.find(k.says), std::string::npos) << k.what << ": " << error;
    // Migrating is idempotent below and at this version, refused above it.
    const bool newer = k.extra != nullptr;
    EXPECT_EQ(PgSchema::Migrate(admin, deadline, error), !newer) << k.what;
    EXPECT_EQ(PgSchema::ReadVersion(admin, deadline, error), newer ? 3 : 2) << k.what;
  }
}

// A database of the first schema, with accounts, is brought to this version by --migrate's
// call: its names get their skeletons, so a look-alike of an old name is refused.
TEST(PgAccountStore, MigratingGivesOldNamesTheirSkeletons) {
  BP_REQUIRE_POSTGRES(pg);
  const std::string dsn = FreshPgDatabase(*pg, false);
  ASSERT_FALSE(dsn.empty());
  auto deadline = PgConnection::Clock::now() + 10s;
  PgConnection admin;
  std::string error;
  ASSERT_TRUE(admin.Connect(dsn, "", deadline, error)) << error;
  for (const char* sql : {
           "CREATE TABLE schema_version (version INT PRIMARY KEY, applied_at BIGINT NOT NULL)",
           "CREATE TABLE accounts (id BIGINT GENERATED BY DEFAULT AS IDENTITY PRIMARY KEY, "
           "name TEXT NOT NULL UNIQUE, pwhash TEXT NOT NULL, score BIGINT NOT NULL DEFAULT 0, "
           "created BIGINT, last_login BIGINT)",
           "INSERT INTO schema_version VALUES (1, 0)",
           "INSERT INTO accounts (name, pwhash, score) VALUES ('bob', 'hash-b', 42), ('carol', 'hash-c', 0)",
       }) {
    ASSERT_TRUE(admin.Exec(sql, deadline).Ok()) << sql;
  }
  ASSERT_TRUE(PgSchema::Migrate(admin, deadline, error)) << error;
  EXPECT_EQ(PgSchema::ReadVersion(admin, deadline, error), 2);
  auto filled = admin.Exec("SELECT count(*) FROM accounts WHERE skeleton IS NOT NULL", deadline);
  ASSERT_TRUE(filled.Ok());
  EXPECT_EQ(filled.Int(0, 0), 2);

  auto store = OpenPg(dsn);
  ASSERT_TRUE(store);
  auto [other, created] = CreateNow(*store, "b\u043eb", "h");
  ASSERT_TRUE(other);
  EXPECT_FALSE(created);
  EXPECT_EQ(other->name, "bob");
  EXPECT_EQ(other->score, 42);
  EXPECT_EQ(CountAccounts(dsn), 2);
}

// Every request of `store` answered (nullopt: failed) within the timeout and a margin.
template <class F>
auto AnsweredInTime(F call, std::chrono::milliseconds within) {
  auto f = std::async(std::launch::async, call);
  EXPECT_EQ(f.wait_for(within), std::future_status::ready) << "no answer: a hang";
  return f.get();
}

// Retries a lookup until the database answers again (the store backs off up to 5 s).
bool RecoversWithin(PgAccountStore& store, const std::string& name, std::chrono::seconds limit) {
  auto until = std::chrono::steady_clock::now() + limit;
  while (std::chrono::steady_clock::now() < until) {
    if (FindNow(store, name)) return true;
    std::this_thread::sleep_for(100ms);
  }
  return false;
}

TEST(PgAccountStore, ADatabaseDownOrHangingFailsEveryRequestInTimeThenWorksAgain) {
  BP_REQUIRE_POSTGRES(pg);
  LogLines log;
  const std::string dsn = FreshPgDatabase(*pg);
  constexpr int kTimeoutMs = 600;
  const auto within = std::chrono::milliseconds(kTimeoutMs + 1500);
  auto store = OpenPg(dsn, 2, kTimeoutMs);
  ASSERT_TRUE(store);
  auto known = CreateNow(*store, "known", "h").first;
  ASSERT_TRUE(known);
  EXPECT_TRUE(ProbeNow(*store));

  for (const char* outage : {"stopped", "hanging"}) {
    SCOPED_TRACE(outage);
    if (std::string(outage) == "stopped") ASSERT_TRUE(pg->Stop());
    else pg->Freeze();
    // More requests than connections, all in flight at once: each fails in time.
    std::vector<std::future<std::optional<Account>>> finds;
    for (int i = 0; i < 6; ++i)
      finds.push_back(std::async(std::launch::async, [&] { return FindNow(*store, "known"); }));
    for (auto& f : finds) {
      ASSERT_EQ(f.wait_for(within), std::future_status::ready);
      EXPECT_FALSE(f.get());
    }
    auto created = AnsweredInTime([&] { return CreateNow(*store, "newcomer", "h"); }, within);
    EXPECT_FALSE(created.first);
    auto totals = AnsweredInTime([&] { return AddNow(*store, {{known->id, 5}}); }, within);
    EXPECT_TRUE(totals.empty());
    // A front's readiness probe says so, in time, on every connection.
    for (int i = 0; i < 3; ++i) EXPECT_FALSE(AnsweredInTime([&] { return ProbeNow(*store); }, within)) << i;

    if (std::string(outage) == "stopped") ASSERT_TRUE(pg->Start());
    else pg->Thaw();
    ASSERT_TRUE(RecoversWithin(*store, "known", 15s));
    // Nothing asked for during the outage happened.
    EXPECT_FALSE(FindNow(*store, "newcomer"));
    EXPECT_EQ(FindNow(*store, "known")->score, 0);
    for (int i = 0; i < 3; ++i) EXPECT_TRUE(ProbeNow(*store)) << i;
  }
  EXPECT_GT(log.Count("requests fail for"), 0);
  EXPECT_GT(log.Count("answers again"), 0);
  for (const auto& line : log.All()) EXPECT_EQ(line.find("password"), std::string::npos) << line;
}

// The lobby on PostgreSQL: a login whose database goes away half-way answers UnknowErr in
// time, creates nothing, and the same login works once the database is back.
class PgLobbyLogin : public LobbyFixture {
 protected:
  std::unique_ptr<PgAccountStore> pgStore;  // outlives the lobby (destroyed after TearDown)
};

TEST_F(PgLobbyLogin, TheDatabaseStoppedMidLoginAnswersUnknownErrorThenWorksAgain) {
  BP_REQUIRE_POSTGRES(pg);
  const std::string dsn = FreshPgDatabase(*pg);
  constexpr int kTimeoutMs = 800;
  pgStore = OpenPg(dsn, 2, kTimeoutMs);
  ASSERT_TRUE(pgStore);
  accountStore = pgStore.get();
  Start();
  LobbyTestClient c(port);
  ASSERT_EQ(Login(c, "known", "pw"), jproto::AUTH_OK);

  for (const char* name : {"known", "newcomer"}) {
    SCOPED_TRACE(name);
    pg->Freeze();  // the lookup is sent and waits...
    jproto::LoginAuthRequest req;
    req.set_name(name);
    req.set_pwd("pw");
    c.Send(jproto::LOGIN_AUTH_REQUEST, req);
    std::this_thread::sleep_for(200ms);
    ASSERT_TRUE(pg->Stop());  // ...and its database goes away
    auto r = c.RecvType(jproto::LOGIN_RESULT_NOTIFY, kTimeoutMs + 1500);
    ASSERT_TRUE(r) << "no answer: a hang";
    EXPECT_EQ(r->As<jproto::LoginResultNotify>().result(), jproto::UNKNOW_ERR);
    ASSERT_TRUE(pg->Start());

    int result = -1;
    for (int i = 0; i < 100 && result != jproto::AUTH_OK; ++i) {
      result = Login(c, name, "pw");
      if (result != jproto::AUTH_OK) std::this_thread::sleep_for(100ms);
    }
    EXPECT_EQ(result, jproto::AUTH_OK);
    EXPECT_EQ(Login(c, name, "wrong"), jproto::AUTH_FAIL);
  }
  EXPECT_EQ(CountAccounts(dsn), 2);
}

// A lookup that fails while the database is up (here: the role may not read the accounts'
// names and hashes) is no free name: the login answers UnknowErr and nothing is made.
TEST_F(PgLobbyLogin, ALookupErrorNeverCreatesAnAccount) {
  BP_REQUIRE_POSTGRES(pg);
  const std::string db = pg->CreateDatabase();
  ASSERT_FALSE(db.empty());
  const std::string adminDsn = pg->Dsn(db);
  auto deadline = PgConnection::Clock::now() + 10s;
  PgConnection admin;
  std::string error;
  ASSERT_TRUE(admin.Connect(adminDsn, "", deadline, error)) << error;
  ASSERT_TRUE(PgSchema::Migrate(admin, deadline, error)) << error;
  const std::string grant = std::string("GRANT INSERT, UPDATE, SELECT (id) ON accounts TO ") + PostgresServer::kAppRole;
  ASSERT_TRUE(admin.Exec(grant, deadline).Ok());
  ASSERT_TRUE(admin.Exec(std::string("GRANT SELECT ON schema_version TO ") + PostgresServer::kAppRole, deadline).Ok());

  pgStore = std::make_unique<PgAccountStore>();
  PgAccountStore::Options o;
  o.dsn = pg->Dsn(db, PostgresServer::kAppRole);
  o.password = PostgresServer::kAppPassword;
  ASSERT_TRUE(pgStore->Open(o, error)) << error;
  std::promise<bool> failed;
  pgStore->Find("newcomer", [&](std::optional<Account> a, bool f) { failed.set_value(f && !a); });
  EXPECT_TRUE(failed.get_future().get()) << "a failed lookup is reported as failed";

  accountStore = pgStore.get();
  Start();
  LobbyTestClient c(port);
  for (const char* name : {"newcomer", "n3wcomer"}) EXPECT_EQ(Login(c, name, "pw"), jproto::UNKNOW_ERR) << name;
  auto count = admin.Exec("SELECT count(*) FROM accounts", deadline);
  ASSERT_TRUE(count.Ok());
  EXPECT_EQ(count.Int(0, 0), 0);
}

}  // namespace
