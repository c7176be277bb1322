// The network context at quit and after: a program that runs one engine after another
// (every test program) shuts it down at each quit and must find it working again.
#include <chrono>
#include <future>

#include <gtest/gtest.h>

#include "base/NetContext.h"

namespace {

bool RunsAPostedCall() {
  std::promise<void> ran;
  auto done = ran.get_future();
  NetContext::instance().Post([&ran] { ran.set_value(); });
  return done.wait_for(std::chrono::seconds(5)) == std::future_status::ready;
}

TEST(NetContextTest, WorksAgainAfterAShutdown) {
  EXPECT_TRUE(RunsAPostedCall());
  NetContext::instance().Shutdown();
  NetContext::instance().Shutdown();  // a second shutdown is harmless
  EXPECT_TRUE(RunsAPostedCall());
}

}  // namespace
