/*
 * Checks how AddressLimits hands out places and how often it logs a refusal. Both tests move a
 * hand-set clock through a captured variable, so nothing really waits. One takes and releases
 * places against both caps; the other repeats refusals at chosen times and counts the lines a log
 * listener collected.
 */
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "server/common/AddressLimits.h"

namespace {

// The listener keeps this object's address, so the object must stay where it was built until its
// destructor has removed the listener.
struct LogCapture {
  std::vector<std::string> lines;
  int logListener_ = 0;
  LogCapture() {
    Log::SetEcho(false);
    logListener_ = Log::AddListener([this](const std::string& l) { lines.push_back(l); });
  }
  ~LogCapture() {
    Log::RemoveListener(logListener_);
    Log::SetEcho(true);
  }
};

TEST(AddressLimitsTest, PerAddressAndPerPortWithReleases) {
  int64_t now = 0;
  // At most 3 places in all and 2 for one address.
  AddressLimits limits("lobby", 3, 2, [&] { return now; });
  auto a = asio::ip::make_address("127.0.0.1");
  auto b = asio::ip::make_address("127.0.0.2");
  auto c = asio::ip::make_address("::1");
  EXPECT_TRUE(limits.TryAcquire(a));
  EXPECT_TRUE(limits.TryAcquire(a));
  EXPECT_FALSE(limits.TryAcquire(a));  // address full
  EXPECT_TRUE(limits.TryAcquire(b));
  EXPECT_FALSE(limits.TryAcquire(c));  // port full
  limits.Release(a);
  EXPECT_TRUE(limits.TryAcquire(c));
  EXPECT_EQ(limits.Total(), 3);
  limits.Release(a);
  limits.Release(b);
  limits.Release(c);
  limits.Release(c);  // one release too many changes nothing
  EXPECT_EQ(limits.Total(), 0);
  EXPECT_EQ(limits.CountFor(a), 0);
}

TEST(AddressLimitsTest, RefusalsAreLoggedOncePerAddressPerTenSeconds) {
  LogCapture log;
  int64_t now = 0;
  AddressLimits limits("ping", 10, 1, [&] { return now; });
  auto a = asio::ip::make_address("127.0.0.1");
  auto b = asio::ip::make_address("127.0.0.2");
  ASSERT_TRUE(limits.TryAcquire(a));
  ASSERT_TRUE(limits.TryAcquire(b));
  for (int i = 0; i < 50; ++i) EXPECT_FALSE(limits.TryAcquire(a));
  EXPECT_FALSE(limits.TryAcquire(b));
  EXPECT_EQ(log.lines.size(), 2u);
  // Both addresses were first refused at time 0: 9999 is still inside the quiet period, 10000 is
  // the first moment that logs again.
  now = 9999;
  EXPECT_FALSE(limits.TryAcquire(a));
  EXPECT_EQ(log.lines.size(), 2u);
  now = 10000;
  EXPECT_FALSE(limits.TryAcquire(a));
  ASSERT_EQ(log.lines.size(), 3u);
  EXPECT_NE(log.lines.back().find("WARN ping #- refused 127.0.0.1"), std::string::npos) << log.lines.back();
}

}  // namespace
