// What the lobby relies on from an account store, run on both backends: the SQLite file and
// a PostgreSQL database of the test program's own server.
#include <limits>
#include <map>
#include <set>

#include "tests/server/store/AccountStoreContract.h"

namespace {

using namespace store_test;

class AccountStoreContract : public ::testing::TestWithParam<std::string> {
 protected:
  void SetUp() override {
    if (GetParam() == "postgres") {
      BP_REQUIRE_POSTGRES(pg);
      dsn = FreshPgDatabase(*pg);
      ASSERT_FALSE(dsn.empty());
    } else {
      dir = std::filesystem::path(::testing::TempDir()) / ("contract-" + std::to_string(::getpid()));
      std::filesystem::remove_all(dir);
      std::filesystem::create_directories(dir);
    }
    Reopen();
  }
  void TearDown() override {
    store.reset();
    if (!dir.empty()) std::filesystem::remove_all(dir);
  }
  // Closes the store (what is queued runs) and opens the same database again.
  void Reopen() {
    store.reset();
    if (!dsn.empty()) {
      store = OpenPg(dsn);
    } else {
      auto s = std::make_unique<SqliteAccountStore>();
      std::string error;
      ASSERT_TRUE(s->Open((dir / "accounts.db").string(), error)) << error;
      store = std::move(s);
    }
    ASSERT_TRUE(store);
  }

  std::string dsn;
  std::filesystem::path dir;
  std::unique_ptr<IAccountStore> store;
};

TEST_P(AccountStoreContract, CreatesOnceAndFindsExactlyByName) {
  EXPECT_FALSE(FindNow(*store, "alice"));
  auto [a, created] = CreateNow(*store, "alice", "hash-a");
  ASSERT_TRUE(a);
  EXPECT_TRUE(created);
  EXPECT_GT(a->id, 0);
  EXPECT_EQ(a->name, "alice");
  EXPECT_EQ(a->pwhash, "hash-a");

  // The same name again: the first account, not a second one, and its hash kept.
  auto [again, createdAgain] = CreateNow(*store, "alice", "hash-other");
  ASSERT_TRUE(again);
  EXPECT_FALSE(createdAgain);
  EXPECT_EQ(again->id, a->id);
  EXPECT_EQ(again->pwhash, "hash-a");

  // Names are compared exactly: case, accents and scripts make other names.
  std::set<int64_t> ids{a->id};
  for (const std::string name : {"Alice", "alicé", "アリス", "alice "}) {
    auto [other, c] = CreateNow(*store, name, "h");
    ASSERT_TRUE(other) << name;
    EXPECT_TRUE(c) << name;
    EXPECT_TRUE(ids.insert(other->id).second) << name;
    auto found = FindNow(*store, name);
    ASSERT_TRUE(found) << name;
    EXPECT_EQ(found->name, name);
    EXPECT_EQ(found->id, other->id);
  }
  auto found = FindNow(*store, "alice");
  ASSERT_TRUE(found);
  EXPECT_EQ(found->id, a->id);
  EXPECT_EQ(found->score, 0);
}

// A name whose confusable skeleton is another's gets that account back and makes nothing;
// a name that only resembles it in other ways is its own.
TEST_P(AccountStoreContract, ALookAlikeNameGetsTheExistingAccountAndMakesNothing) {
  auto alice = CreateNow(*store, "alice", "hash-a").first;
  ASSERT_TRUE(alice);
  for (const std::string lookAlike : {"\u0430lice", "a1ice", "alic\u0435"}) {
    auto [other, created] = CreateNow(*store, lookAlike, "h");
    ASSERT_TRUE(other) << lookAlike;
    EXPECT_FALSE(created) << lookAlike;
    EXPECT_EQ(other->id, alice->id) << lookAlike;
    EXPECT_EQ(other->name, "alice") << lookAlike;
    EXPECT_FALSE(FindNow(*store, lookAlike)) << lookAlike;
  }
  auto [bob, created] = CreateNow(*store, "bob", "h");
  ASSERT_TRUE(bob);
  EXPECT_TRUE(created);
  Reopen();
  auto again = CreateNow(*store, "b\u043eb", "h");
  ASSERT_TRUE(again.first);
  EXPECT_FALSE(again.second);
  EXPECT_EQ(again.first->id, bob->id) << "the skeleton is kept with the account";
}

TEST_P(AccountStoreContract, QueuedWritesAreSeenAfterABarrierAndSurviveAReopen) {
  auto a = CreateNow(*store, "bob", "h0").first;
  ASSERT_TRUE(a);
  for (int i = 1; i <= 20; ++i) store->UpdateHash(a->id, "h" + std::to_string(i));
  store->TouchLogin(a->id, 1700000500);
  BarrierNow(*store);
  EXPECT_EQ(FindNow(*store, "bob")->pwhash, "h20");

  store->UpdateHash(a->id, "last");
  AddNow(*store, {{a->id, 7}});
  Reopen();  // closing runs what was queued
  auto b = FindNow(*store, "bob");
  ASSERT_TRUE(b);
  EXPECT_EQ(b->id, a->id);
  EXPECT_EQ(b->pwhash, "last");
  EXPECT_EQ(b->score, 7);
}

TEST_P(AccountStoreContract, BattleTotalsAddUpInOrderOfTheDeltas) {
  auto a = CreateNow(*store, "p1", "h").first;
  auto b = CreateNow(*store, "p2", "h").first;
  ASSERT_TRUE(a && b);
  const int64_t unknown = a->id + b->id + 1000;
  struct Case {
    std::vector<std::pair<int64_t, int64_t>> deltas;
    std::vector<std::pair<int64_t, int64_t>> totals;
  };
  const Case cases[] = {
      {{{b->id, 3}, {a->id, 5}}, {{b->id, 3}, {a->id, 5}}},
      {{{a->id, 2}}, {{a->id, 7}}},
      {{{a->id, 0}, {b->id, -1}}, {{a->id, 7}, {b->id, 2}}},
      // An id no account has gets no total; the others still count.
      {{{unknown, 4}, {b->id, 1}}, {{b->id, 3}}},
      {{}, {}},
      // Totals stay within the wire's int32 score.
      {{{a->id, int64_t{std::numeric_limits<int32_t>::max()} - 3}}, {{a->id, std::numeric_limits<int32_t>::max()}}},
      {{{a->id, 1000}}, {{a->id, std::numeric_limits<int32_t>::max()}}},
  };
  for (const auto& c : cases) EXPECT_EQ(AddNow(*store, c.deltas), c.totals);
  EXPECT_EQ(FindNow(*store, "p2")->score, 3);
}

TEST_P(AccountStoreContract, ABarrierWaitsForEverythingQueuedBeforeIt) {
  auto a = CreateNow(*store, "carol", "h").first;
  ASSERT_TRUE(a);
  std::atomic<int> added{0};
  for (int i = 0; i < 50; ++i) store->AddScores({{a->id, 1}}, [&](auto) { ++added; });
  BarrierNow(*store);
  EXPECT_EQ(added.load(), 50);
  EXPECT_EQ(FindNow(*store, "carol")->score, 50);
}

INSTANTIATE_TEST_SUITE_P(Backends, AccountStoreContract, ::testing::Values("sqlite", "postgres"),
                         [](const auto& info) { return info.param; });

}  // namespace
