// The ping label: its text, a probe against a real echo on loopback, and a result that
// arrives after the label is gone.
#include <chrono>
#include <regex>
#include <thread>

#include <gtest/gtest.h>

#include "engine/scene/Object.h"
#include "engine/ui/Text.h"
#include "tests/relay/TestRelayServer.h"
#include "tests/session/SessionFixture.h"
#include "ui/UIMgr.h"
#include "ui/UIPing.h"

namespace {

TEST(UIPingFormatTest, CountSpaceTimeWithOneDecimalOrQuestionMarks) {
  struct Case {
    int threads;
    float ms;
    const char* want;
  } cases[] = {
      {3, 12.5f, "3 12.5ms"},
      {3, -1.0f, "3 ???ms"},
      {0, 0.04f, "0 0.0ms"},
      {12, 1234.56f, "12 1234.6ms"},
  };
  for (const auto& c : cases) EXPECT_EQ(UIPing::Format(c.threads, c.ms), c.want) << c.want;
}

class UIPingTest : public SessionFixture {
 protected:
  void SetUp() override {
    SessionFixture::SetUp();
    GameMain::instance();
    SceneManager::StartEmptyScene("Views");
  }

  // A one-shot echo: answers the first byte of one client, then closes.
  void StartEcho() {
    echoThread = std::thread([this] {
      if (!echo.Accept()) return;
      echo.Write(echo.ReadExactly(1));
    });
  }
  void TearDown() override {
    if (echoThread.joinable()) echoThread.join();
    SessionFixture::TearDown();
  }

  TestRelayServer echo;
  std::thread echoThread;
};

TEST_F(UIPingTest, AProbeOfTheLobbysEchoFillsTheLabel) {
  ConfigSettings::GAME_SVR_ADDR = "127.0.0.1";
  ConfigSettings::PING_PORT = echo.Port();
  StartEcho();
  Object* view = Resources::Instantiate("ui/UIPing", UIMgr::instance().uiCanvas());
  ASSERT_NE(view, nullptr);
  Text* label = view->FindDeep("lbPing")->GetComponent<Text>();
  auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
  while (label->text.empty() && std::chrono::steady_clock::now() < deadline) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  EXPECT_TRUE(std::regex_match(label->text, std::regex(R"([0-9]+ ([0-9]+\.[0-9]|\?\?\?)ms)"))) << label->text;
}

TEST_F(UIPingTest, AResultForALabelThatIsGoneIsDropped) {
  ConfigSettings::GAME_SVR_ADDR = "127.0.0.1";
  ConfigSettings::PING_PORT = echo.Port();
  StartEcho();
  Object* view = Resources::Instantiate("ui/UIPing", UIMgr::instance().uiCanvas());
  ASSERT_NE(view, nullptr);
  Object::Destroy(view);
  Frames(1);
  echoThread.join();  // the echo has answered
  for (int i = 0; i < 50; ++i) {
    Frames(1);
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  }
  SUCCEED();  // under the sanitizers, a label written after it was freed would fail here
}

}  // namespace
