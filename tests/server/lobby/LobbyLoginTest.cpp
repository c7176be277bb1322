/*
 * Tests logging in from the client's packet down to the stored row: which names and passwords
 * pass, how accounts come into being, and what happens on kick-outs, lockouts, overload and
 * database faults. The tests talk to the lobby over sockets, and some also reach behind it, into
 * the account store or the SQLite file, to plant or inspect data. Store calls answer through
 * callbacks, so a promise is waited on before the result is used. Rows in a case table share one
 * connection and one database, so their order matters.
 */
#include <set>

#include <sqlite3.h>

#include "tests/server/LobbyFixture.h"

namespace {

using LobbyLogin = LobbyFixture;

// Later rows rely on accounts made by earlier ones: "alice" must exist before her wrong password
// or a second creation can fail. With `create` false an unknown name still makes an account; with
// it true a taken name is refused even with the right password.
TEST_F(LobbyLogin, NewKnownWrongEmptyAndOutOfBounds) {
  LogLines log;
  Start();
  LobbyTestClient c(port);
  jproto::UserDataNotify user;
  struct Case {
    const char* what;
    std::string name, pwd;
    bool create;
    int result;
  } cases[] = {
      {"new name creates", "alice", "secret", false, jproto::AUTH_OK},
      {"right password", "alice", "secret", false, jproto::AUTH_OK},
      {"wrong password", "alice", "Secret", false, jproto::AUTH_FAIL},
      {"names compare exactly", "Alice", "other", false, jproto::AUTH_OK},
      {"empty password allowed", "bob", "", false, jproto::AUTH_OK},
      {"empty password checked", "bob", "x", false, jproto::AUTH_FAIL},
      {"empty name", "", "x", false, jproto::AUTH_FAIL},
      {"24 characters", std::string(24, 'n'), "x", false, jproto::AUTH_OK},
      {"25 characters", std::string(25, 'n'), "x", false, jproto::AUTH_FAIL},
      {"24 CJK characters",
       [] {
         std::string s;
         // Three bytes each in UTF-8, so the name is 72 bytes long and still passes: the limit of
         // 24 counts characters. The password limit of 128 is tried with one-byte characters.
         for (int i = 0; i < 24; ++i) s += "字";
         return s;
       }(),
       "x", false, jproto::AUTH_OK},
      {"control character", "a\nb", "x", false, jproto::AUTH_FAIL},
      {"128-byte password", "carol", std::string(128, 'p'), false, jproto::AUTH_OK},
      {"129-byte password", "dave", std::string(129, 'p'), false, jproto::AUTH_FAIL},
      {"create a taken name", "alice", "secret", true, jproto::AUTH_FAIL},
      {"create a free name", "erin", "pw", true, jproto::AUTH_OK},
      {"created account logs in", "erin", "pw", false, jproto::AUTH_OK},
  };
  // `user` is reused by each row, so after the loop it holds the data of the last login, erin's.
  for (const auto& k : cases) EXPECT_EQ(Login(c, k.name, k.pwd, k.create, &user), k.result) << k.what;
  EXPECT_EQ(user.name(), "erin");
  EXPECT_EQ(user.score(), 0);
  for (const auto& l : log.All()) {
    EXPECT_EQ(l.find("secret"), std::string::npos) << l;
    EXPECT_EQ(l.find("$argon2"), std::string::npos) << l;
  }
}

TEST_F(LobbyLogin, DatabaseHoldsArgon2idHashesAndNoPassword) {
  Start();
  {
    LobbyTestClient c(port);
    ASSERT_EQ(Login(c, "alice", "hunter2-secret"), jproto::AUTH_OK);
  }
  OnLobby([] {});
  std::promise<void> flushed;
  // Waits until the store has worked through to this barrier, so that alice's row is in the file
  // before a second SQLite connection reads it.
  store.Barrier([&] { flushed.set_value(); });
  flushed.get_future().wait();
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open((dir / "accounts.db").string().c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(db, "SELECT pwhash FROM accounts WHERE name = 'alice'", -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  // Copied into a string because SQLite's text pointer is no longer valid once the statement is
  // finalized.
  std::string hash = reinterpret_cast<const char*>(sqlite3_column_text(s, 0));
  sqlite3_finalize(s);
  sqlite3_close(db);
  EXPECT_EQ(hash.rfind("$argon2id$", 0), 0u) << hash;
  EXPECT_EQ(hash.find("hunter2"), std::string::npos);
}

TEST_F(LobbyLogin, SecondConnectionKicksTheFirstOutButKeepsItOpen) {
  Start();
  LobbyTestClient a(port), b(port);
  ASSERT_EQ(Login(a, "alice", "pw"), jproto::AUTH_OK);
  ASSERT_EQ(Login(b, "alice", "pw"), jproto::AUTH_OK);
  auto kick = a.RecvType(jproto::KICK_OUT_NOTIFY);
  ASSERT_TRUE(kick.has_value());
  // The name counts once although two connections are open: the login moved from `a` to `b`. The
  // check of `connections` at the end shows that neither kick closed a socket.
  EXPECT_EQ(Stats().loggedIn, 1);
  // Still open: the client logs in again over the same connection, and now b is kicked.
  ASSERT_EQ(Login(a, "alice", "pw"), jproto::AUTH_OK);
  EXPECT_TRUE(b.RecvType(jproto::KICK_OUT_NOTIFY).has_value());
  EXPECT_EQ(Stats().connections, 2);
}

TEST_F(LobbyLogin, TwoFirstLoginsOfOneNameMakeOneAccount) {
  Start();
  LobbyTestClient a(port), b(port);
  jproto::LoginAuthRequest req;
  req.set_name("twin");
  req.set_pwd("pw");
  // Both requests go out before either reply is read, so the second can arrive while the first is
  // still being hashed. Both must then succeed, whichever of them creates the account.
  a.Send(jproto::LOGIN_AUTH_REQUEST, req);
  b.Send(jproto::LOGIN_AUTH_REQUEST, req);
  auto ra = a.RecvType(jproto::LOGIN_RESULT_NOTIFY);
  auto rb = b.RecvType(jproto::LOGIN_RESULT_NOTIFY);
  ASSERT_TRUE(ra && rb);
  EXPECT_EQ(ra->As<jproto::LoginResultNotify>().result(), jproto::AUTH_OK);
  EXPECT_EQ(rb->As<jproto::LoginResultNotify>().result(), jproto::AUTH_OK);
  std::promise<int64_t> count;
  // Id 1 is the first row of a fresh database; -1 would mean that no account was found. The
  // blocking get() keeps `count` alive until the callback has run.
  store.Find("twin", [&](std::optional<Account> acc, bool) { count.set_value(acc ? acc->id : -1); });
  EXPECT_EQ(count.get_future().get(), 1);
}

TEST_F(LobbyLogin, RepeatedFailuresLockTheNameWithoutHashing) {
  LogLines log;
  Start();
  LobbyTestClient c(port);
  ASSERT_EQ(Login(c, "alice", "right"), jproto::AUTH_OK);
  // Five failures set the lock, so the sixth attempt fails even with the right password. The
  // client gets the same AUTH_FAIL as for a wrong one; only the log tells them apart. After 60000
  // ms the right password works again.
  for (int i = 0; i < 5; ++i) EXPECT_EQ(Login(c, "alice", "wrong"), jproto::AUTH_FAIL);
  EXPECT_EQ(Login(c, "alice", "right"), jproto::AUTH_FAIL) << "locked";
  EXPECT_EQ(log.Count("is locked"), 1);
  EXPECT_EQ(Login(c, "bob", "x"), jproto::AUTH_OK) << "other names are not locked";
  Advance(60000);
  EXPECT_EQ(Login(c, "alice", "right"), jproto::AUTH_OK);
}

TEST_F(LobbyLogin, TooManyWaitingHashesAnswerUnknownErrorAtOnce) {
  // One hash thread and one pending place: while the first request is being hashed there is no
  // room for the second. Both must be sent before a reply is awaited, or they would never compete.
  config.auth.maxPending = 1;
  config.auth.hashThreads = 1;
  config.auth.strength = "interactive";  // slow enough that the first is still hashing
  Start();
  LobbyTestClient a(port), b(port);
  jproto::LoginAuthRequest req;
  req.set_name("first");
  req.set_pwd("pw");
  a.Send(jproto::LOGIN_AUTH_REQUEST, req);
  req.set_name("second");
  b.Send(jproto::LOGIN_AUTH_REQUEST, req);
  // Whichever the lobby reads first is hashed; the other is refused without waiting.
  auto ra = a.RecvType(jproto::LOGIN_RESULT_NOTIFY);
  auto rb = b.RecvType(jproto::LOGIN_RESULT_NOTIFY);
  ASSERT_TRUE(ra && rb);
  // A multiset, since either connection may be the one refused: one success and one refusal are
  // required, in no particular order.
  std::multiset<int> results{ra->As<jproto::LoginResultNotify>().result(),
                             rb->As<jproto::LoginResultNotify>().result()};
  EXPECT_EQ(results, (std::multiset<int>{jproto::AUTH_OK, jproto::UNKNOW_ERR}));
}

TEST_F(LobbyLogin, OldParametersAreRehashedAtLogin) {
  Start();
  // An account whose hash was made at another strength.
  PasswordHasher strong("interactive", 1);
  std::promise<void> made;
  // Written straight to the store, past the login path, so the row keeps a hash of foreign
  // strength. The wait matters: a login that came first would find no "old" and create it with the
  // current parameters.
  store.Create("old", strong.HashNow("pw"), 0, [&](std::optional<Account>, bool) { made.set_value(); });
  made.get_future().wait();
  LobbyTestClient c(port);
  ASSERT_EQ(Login(c, "old", "pw"), jproto::AUTH_OK);
  // Find runs after the queued rehash on the store's one thread.
  for (int i = 0; i < 200; ++i) {
    // A promise can be set only once, so each round makes its own.
    std::promise<std::string> h;
    store.Find("old", [&](std::optional<Account> a, bool) { h.set_value(a ? a->pwhash : ""); });
    std::string now = h.get_future().get();
    if (!hasher->NeedsRehash(now)) {
      SUCCEED();
      return;
    }
    // The login reply does not wait for the new hash to be stored, so the test polls: up to 200
    // rounds with 10 ms between them, about two seconds before it fails.
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  FAIL() << "the hash was not renewed";
}

}  // namespace

namespace {

// The real store, except that lookups of the names given fail as a damaged database's do.
class FailingLookups : public IAccountStore {
 public:
  // Holds `real` by reference and does not own it, so the real store must outlive this wrapper.
  FailingLookups(IAccountStore& real, std::set<std::string> failing) : real_(real), failing_(std::move(failing)) {}
  void Find(std::string name, AccountCallback done) override {
    // Answers at once, within the caller's own call, instead of through the real store. The `true`
    // marks an error; without it the empty account would read as a name that is free.
    if (failing_.count(name)) return done(std::nullopt, true);
    real_.Find(std::move(name), std::move(done));
  }
  void Create(std::string name, std::string pwhash, int64_t nowSec,
              std::function<void(std::optional<Account>, bool)> done) override {
    // Counted before forwarding, so even a creation that the real store turns down shows up.
    ++creates;
    real_.Create(std::move(name), std::move(pwhash), nowSec, std::move(done));
  }
  void UpdateHash(int64_t id, std::string pwhash) override { real_.UpdateHash(id, std::move(pwhash)); }
  void TouchLogin(int64_t id, int64_t nowSec) override { real_.TouchLogin(id, nowSec); }
  void AddScores(std::vector<std::pair<int64_t, int64_t>> deltas,
                 std::function<void(std::vector<std::pair<int64_t, int64_t>>)> done) override {
    real_.AddScores(std::move(deltas), std::move(done));
  }
  void Barrier(std::function<void()> done) override { real_.Barrier(std::move(done)); }
  // Atomic because the test's thread reads it while the lobby may be calling Create from its own.
  std::atomic<int> creates{0};

 private:
  IAccountStore& real_;
  std::set<std::string> failing_;
};

TEST_F(LobbyLogin, ALookupErrorIsNoFreeNameAndADamagedHashNoWrongPassword) {
  std::string error;
  ASSERT_TRUE(store.Open((dir / "accounts.db").string(), error)) << error;
  FailingLookups failing(store, {"broken"});
  // Set before Start(), so the lobby works through the wrapper, while the test can still reach the
  // real store directly.
  accountStore = &failing;
  Start();
  LobbyTestClient c(port);
  EXPECT_EQ(Login(c, "broken", "any"), jproto::UNKNOW_ERR);
  EXPECT_EQ(failing.creates.load(), 0) << "no account made for a name the database could not look up";
  // A stored hash that is no hash: the player hears of a server fault, not of a wrong password.
  std::promise<void> made;
  // The prefix and parameters look like an Argon2id hash, but "!!" is not base64, so salt and
  // digest cannot be decoded. Planted directly, because a login would store a well-formed hash.
  store.Create("mangled", "$argon2id$v=19$m=8,t=1,p=1$!!$!!", 0,
               [&](std::optional<Account>, bool) { made.set_value(); });
  made.get_future().wait();
  EXPECT_EQ(Login(c, "mangled", "pw"), jproto::UNKNOW_ERR);
  EXPECT_EQ(Login(c, "fine", "pw"), jproto::AUTH_OK);
}

}  // namespace

namespace {

// Names that would pass for another: refused when they carry invisible or reordering
// characters, loose spaces or a mark with no base, or when they look like a name that exists.
TEST_F(LobbyLogin, NamesThatImpersonateAreRefused) {
  Start();
  LobbyTestClient c(port);
  // Both accounts must exist before the table runs: the Cyrillic row is refused only for its
  // likeness to "alice", and the decomposed row logs in to this precomposed name.
  ASSERT_EQ(Login(c, "alice", "pw"), jproto::AUTH_OK);
  ASSERT_EQ(Login(c, "\xc3\xa9mile", "pw"), jproto::AUTH_OK);  // é, precomposed
  struct Case {
    const char* what;
    std::string name;
    int result;
  } cases[] = {
      {"zero-width space", "alice\u200b", jproto::AUTH_FAIL},
      {"right-to-left override", "\u202eecila", jproto::AUTH_FAIL},
      {"trailing space", "alice ", jproto::AUTH_FAIL},
      {"leading space", " alice", jproto::AUTH_FAIL},
      {"byte order mark", "\ufeffalice", jproto::AUTH_FAIL},
      {"tag character", "alice\U000E0041", jproto::AUTH_FAIL},
      {"mark without a base", "\u0301alice", jproto::AUTH_FAIL},
      {"mark after a space", "al \u0301ice", jproto::AUTH_FAIL},
      {"Cyrillic a", "\u0430lice", jproto::AUTH_FAIL},
      {"digit for a letter", "al1ce", jproto::AUTH_OK},                         // looks different enough
      {"decomposed form of an existing name", "e\u0301mile", jproto::AUTH_OK},  // the same account
      {"inner space", "al ice", jproto::AUTH_OK},
  };
  jproto::UserDataNotify user;
  for (const auto& k : cases) EXPECT_EQ(Login(c, k.name, "pw", false, &user), k.result) << k.what;
  EXPECT_EQ(user.name(), "al ice");
  // The client sends e followed by U+0301 and gets back the single character U+00E9, the form
  // under which the account was made.
  ASSERT_EQ(Login(c, "e\u0301mile", "pw", false, &user), jproto::AUTH_OK);
  EXPECT_EQ(user.name(), "\xc3\xa9mile") << "stored and compared in NFC";
  EXPECT_EQ(Login(c, "alice", "pw"), jproto::AUTH_OK) << "the owner is untouched";
}

// A file of the first schema is upgraded where it lies: its accounts keep their passwords and
// get their skeletons, so a look-alike of an old name is refused too.
TEST_F(LobbyLogin, AnOlderDatabaseIsUpgradedInPlace) {
  const std::string path = (dir / "accounts.db").string();
  // The old file is built and closed before Start(), so the lobby finds it at its usual path and
  // has to upgrade it on opening.
  PasswordHasher h("min", 1);
  {
    sqlite3* db = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
    // This table has no skeleton column and the file says user_version 1. The hash can be pasted
    // between the quotes as it is, since an encoded Argon2 hash contains no quote character. The
    // score of 42 shows later that the row was carried over, not made anew.
    const std::string sql =
        "CREATE TABLE accounts(id INTEGER PRIMARY KEY, name TEXT UNIQUE NOT NULL, pwhash TEXT NOT NULL, "
        "score INTEGER NOT NULL DEFAULT 0, created INTEGER, last_login INTEGER);"
        "INSERT INTO accounts(name, pwhash, score) VALUES('bob', '" +
        h.HashNow("old-pw") +
        "', 42);"
        "PRAGMA user_version=1;";
    ASSERT_EQ(sqlite3_exec(db, sql.c_str(), nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(db);
  }
  Start();
  LobbyTestClient c(port);
  jproto::UserDataNotify user;
  EXPECT_EQ(Login(c, "bob", "old-pw", false, &user), jproto::AUTH_OK);
  EXPECT_EQ(user.score(), 42);
  // If bob's row had been left without a skeleton, this name would match nothing and a new account
  // would be made, answering AUTH_OK.
  EXPECT_EQ(Login(c, "b\u043eb", "x"), jproto::AUTH_FAIL) << "Cyrillic o: looks like bob";
  sqlite3* db = nullptr;
  ASSERT_EQ(sqlite3_open(path.c_str(), &db), SQLITE_OK);
  sqlite3_stmt* s = nullptr;
  sqlite3_prepare_v2(
      db, "SELECT (SELECT user_version FROM pragma_user_version), count(*) FROM accounts WHERE skeleton IS NOT NULL",
      -1, &s, nullptr);
  ASSERT_EQ(sqlite3_step(s), SQLITE_ROW);
  EXPECT_EQ(sqlite3_column_int(s, 0), 2);
  // One row in total: bob has his skeleton, and the refused look-alike left no account behind.
  EXPECT_EQ(sqlite3_column_int(s, 1), 1);
  sqlite3_finalize(s);
  sqlite3_close(db);
}

}  // namespace
