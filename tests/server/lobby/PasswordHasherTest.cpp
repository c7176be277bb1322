#include <atomic>
#include <chrono>
#include <cstring>
#include <future>
#include <mutex>
#include <string>
#include <vector>

#include <argon2.h>
#include <gtest/gtest.h>
#include <sodium.h>

#include "server/lobby/PasswordHasher.h"

namespace {

// Made by crypto_pwhash_str at the interactive strength, as every existing account was.
constexpr const char* kStoredHash =
    "$argon2id$v=19$m=65536,t=2,p=1$+FUDDM1++z+dSAL2OyQC7w$lwAtS9KTz2e8NgCv0a1zpyvKibtls6aQSsmdg04taCs";

TEST(PasswordHasherTest, HashesOfTodayAndBeforeVerifyBothWays) {
  ASSERT_TRUE(PasswordHasher::InitLibrary());
  PasswordHasher interactive("interactive", 1), min("min", 1);
  EXPECT_EQ(interactive.CheckNow(kStoredHash, "correct horse"), PasswordHasher::Check::Right);
  EXPECT_EQ(interactive.CheckNow(kStoredHash, "correct horsf"), PasswordHasher::Check::Wrong);
  for (PasswordHasher* h : {&interactive, &min}) {
    for (const std::string& pw :
         {std::string(), std::string("pw"), std::string(128, 'p'), std::string("\xe5\xad\x97\0x", 5)}) {
      char old[crypto_pwhash_STRBYTES];
      const bool atMin = h == &min;
      ASSERT_EQ(crypto_pwhash_str(old, pw.data(), pw.size(),
                                  atMin ? crypto_pwhash_OPSLIMIT_MIN : crypto_pwhash_OPSLIMIT_INTERACTIVE,
                                  atMin ? crypto_pwhash_MEMLIMIT_MIN : crypto_pwhash_MEMLIMIT_INTERACTIVE),
                0);
      EXPECT_EQ(h->CheckNow(old, pw), PasswordHasher::Check::Right) << "a stored hash of before";
      EXPECT_EQ(h->CheckNow(old, pw + "x"), PasswordHasher::Check::Wrong);
      EXPECT_FALSE(h->NeedsRehash(old));
      const std::string made = h->HashNow(pw);
      EXPECT_EQ(crypto_pwhash_str_verify(made.c_str(), pw.data(), pw.size()), 0) << made;
      EXPECT_NE(crypto_pwhash_str_verify(made.c_str(), "y", 1), 0);
      EXPECT_FALSE(h->NeedsRehash(made));
      EXPECT_EQ(made.size(), std::string(old).size());
      EXPECT_EQ(made.substr(0, made.find('$', 20)), std::string(old).substr(0, made.find('$', 20)));
    }
  }
  EXPECT_TRUE(min.NeedsRehash(kStoredHash));
}

TEST(PasswordHasherTest, DamagedHashesFailRatherThanSayWrong) {
  PasswordHasher h("min", 1);
  const std::string good = h.HashNow("pw");
  const char* damaged[] = {
      "",
      "x",
      "$argon2id$v=19$m=8,t=1,p=1$",
      "$argon2id$v=19$m=8,t=1,p=1$c2FsdHNhbHQ",
      "$argon2id$v=19$m=4294967295,t=1,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo",
      "$argon2id$v=19$m=8,t=0,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo",
      "$argon2id$v=19$m=8,t=1,p=1$!!!$aGFzaGhhc2hoYXNo",
      "$argon2id$v=19$m=15,t=1,p=2$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo",  // under 8 KiB a lane
      "$argon2id$v=19$m=64,t=1,p=16777216$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo",
      "$argon2id$v=19$m=64,t=1,p=1$c2FsdHNhbHRzYWx0$aGFz",  // a 3-byte tag
      "$argon2i$v=19$m=64,t=1,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo",
      "$argon2id$v=16$m=64,t=1,p=1$c2FsdHNhbHRzYWx0$aGFzaGhhc2hoYXNo",
  };
  for (const char* d : damaged) EXPECT_EQ(h.CheckNow(d, "pw"), PasswordHasher::Check::Failed) << d;
  EXPECT_EQ(h.CheckNow(good, "pw"), PasswordHasher::Check::Right);
}

// Stored hashes of other parameters than ours (several lanes, memory no multiple of the lanes,
// other salt and tag lengths), as another Argon2id implementation encodes them, verify and
// are due for a rehash.
TEST(PasswordHasherTest, HashesOfOtherParametersVerify) {
  PasswordHasher h("min", 1);
  struct Stored {
    uint32_t t, m, p;
    size_t salt, tag;
  };
  const Stored stored[] = {{1, 8, 1, 8, 4}, {3, 100, 3, 16, 32}, {2, 1030, 4, 32, 64}, {4, 64, 2, 12, 100}};
  const std::string pw = "correct horse";
  for (const Stored& s : stored) {
    const std::string salt(s.salt, 's');
    std::string encoded(
        argon2_encodedlen(s.t, s.m, s.p, static_cast<uint32_t>(s.salt), static_cast<uint32_t>(s.tag), Argon2_id), '\0');
    ASSERT_EQ(argon2id_hash_encoded(s.t, s.m, s.p, pw.data(), pw.size(), salt.data(), salt.size(), s.tag,
                                    encoded.data(), encoded.size()),
              ARGON2_OK);
    encoded.resize(std::strlen(encoded.c_str()));
    EXPECT_EQ(h.CheckNow(encoded, pw), PasswordHasher::Check::Right) << encoded;
    EXPECT_EQ(h.CheckNow(encoded, pw + "!"), PasswordHasher::Check::Wrong) << encoded;
    EXPECT_TRUE(h.NeedsRehash(encoded)) << encoded;
  }
}

// With one of two threads for new names, a check of a name that exists does not queue
// behind a burst of new names. The first new name's answer waits at a gate until the check
// has been answered, so the order shows however slowly the machine runs: were the check
// queued behind the new names, the one thread that may take it would never get it.
TEST(PasswordHasherTest, NamesThatExistGoBeforeNewNames) {
  std::promise<void> checked;
  std::shared_future<void> gate = checked.get_future().share();
  std::atomic<int> hashed{0};
  std::promise<void> allDone;
  std::promise<int> hashedWhenChecked;
  PasswordHasher h("min", 2, 1);  // made last: its threads end before what they touch
  const std::string stored = h.HashNow("pw");
  constexpr int kNew = 6;
  for (int i = 0; i < kNew; ++i)
    h.Hash("new", [&, gate, first = i == 0](std::string) {
      if (first) gate.wait_for(std::chrono::seconds(30));
      if (++hashed == kNew) allDone.set_value();
    });
  h.Verify(stored, "pw", [&](PasswordHasher::Check c, std::string) {
    EXPECT_EQ(c, PasswordHasher::Check::Right);
    hashedWhenChecked.set_value(hashed.load());
  });
  auto answer = hashedWhenChecked.get_future();
  ASSERT_EQ(answer.wait_for(std::chrono::seconds(20)), std::future_status::ready)
      << "the check waited behind new names";
  EXPECT_EQ(answer.get(), 0);
  checked.set_value();
  allDone.get_future().wait();
}

// A thread that may take either kind takes the older job: checks that keep coming never shut
// a new name out. One thread, held at a gate by a first check while a new name and then
// another check queue up.
TEST(PasswordHasherTest, ANewNameIsNotStarvedByLaterChecks) {
  std::promise<void> open;
  std::shared_future<void> gate = open.get_future().share();
  std::mutex m;
  std::vector<std::string> order;
  std::promise<void> allDone;
  PasswordHasher h("min", 1);  // made last: its thread ends before what it touches
  const std::string stored = h.HashNow("pw");
  auto note = [&](const std::string& what) {
    std::lock_guard<std::mutex> lock(m);
    order.push_back(what);
    if (order.size() == 3) allDone.set_value();
  };
  h.Verify(stored, "pw", [&, gate](PasswordHasher::Check, std::string) {
    gate.wait_for(std::chrono::seconds(30));
    note("first check");
  });
  h.Hash("new", [&](std::string) { note("new name"); });
  h.Verify(stored, "pw", [&](PasswordHasher::Check, std::string) { note("later check"); });
  open.set_value();
  ASSERT_EQ(allDone.get_future().wait_for(std::chrono::seconds(20)), std::future_status::ready);
  EXPECT_EQ(order, (std::vector<std::string>{"first check", "new name", "later check"}));
}

}  // namespace
