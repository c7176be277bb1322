// The bus registry from several threads at once: the world sends its broadcaster signal on a
// catch-up worker while listeners come and go. It lives in the relay suite so that the
// ThreadSanitizer build checks it.
#include <atomic>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "bus/JMsg.h"

namespace {

enum class ThreadEvent { CHURN };
std::string_view EnumName(ThreadEvent) { return "T_THREAD_CHURN"; }

struct Owner {
  std::atomic<int> calls{0};
  void On(int) { ++calls; }
};

TEST(JMsgThreads, ListenersComeAndGoOnTwoThreadsWhileAThirdSends) {
  constexpr int kRounds = 2000;
  Owner owners[2];
  std::atomic<bool> stop{false};
  std::thread sender([&] {
    while (!stop) JMsg::instance().SendMsg(ThreadEvent::CHURN, 1);
  });
  std::vector<std::thread> editors;
  for (Owner& o : owners) {
    editors.emplace_back([&o] {
      for (int i = 0; i < kRounds; ++i) {
        JMsg::instance().ListenMsg(ThreadEvent::CHURN, &o, &Owner::On);
        JMsg::instance().RemoveMsg(ThreadEvent::CHURN, &o, &Owner::On);
      }
      JMsg::instance().ListenMsg(ThreadEvent::CHURN, &o, &Owner::On);
    });
  }
  for (auto& t : editors) t.join();
  stop = true;
  sender.join();

  // Both registrations survived the churn, each exactly once.
  const int before0 = owners[0].calls, before1 = owners[1].calls;
  JMsg::instance().SendMsg(ThreadEvent::CHURN, 1);
  EXPECT_EQ(owners[0].calls, before0 + 1);
  EXPECT_EQ(owners[1].calls, before1 + 1);
  for (Owner& o : owners) JMsg::instance().RemoveMsg(ThreadEvent::CHURN, &o, &Owner::On);
}

}  // namespace
