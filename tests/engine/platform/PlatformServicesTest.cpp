#include <optional>

#include <gtest/gtest.h>

#include "base/Log.h"
#include "base/ThreadMgr.h"
#include "engine/headless/HeadlessBackend.h"
#include "engine/platform/PlatformServices.h"
#include "engine/scene/Engine.h"
#include "engine/scene/FrameLoop.h"
#include "tests/support/HttpTestServer.h"
#include "tests/support/TempDir.h"

namespace {

// The services as the program sets them up, on the real engine: answers arrive in a frame
// of the engine's own loop, and the settings live in the config folder.
TEST(PlatformServices, AnswersArriveInAnEngineFrameAndSettingsLiveInTheConfigFolder) {
  TempDir tmp;
  Log::SetEcho(false);
  HttpTestServer server([](const HttpTestServer::Request&) {
    return HttpTestServer::Answer{200, "svr:127.0.0.1\n", {}, false};
  });
  HeadlessBackend backend(64, 36);
  Engine engine;
  FrameLoop::SetBackend(&backend);
  DataDirs dirs = DataDirs::Resolve(tmp.path);
  std::string error;
  ASSERT_TRUE(dirs.Create(error)) << error;
  {
    PlatformServices services(dirs, true);
    ASSERT_EQ(HttpClient::Shared(), &services.http());
    ASSERT_EQ(Browser::Shared(), &services.browser());
    ASSERT_EQ(CredentialStore::Shared(), &services.credentialStore());

    std::optional<HttpResult> answer;
    HttpClient::Shared()->Get(server.Url("/update?1"), [&](const HttpResult& r) { answer = r; });
    for (int frame = 0; frame < 2000 && !answer; ++frame) {
      FrameLoop::RunFrame(1.0f / 60.0f);
      std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    ASSERT_TRUE(answer.has_value());
    EXPECT_EQ(answer->text, "svr:127.0.0.1\n");

    Settings::instance().SetString("username", "bo");
    EXPECT_TRUE(Settings::instance().Save());
    EXPECT_TRUE(std::filesystem::exists(dirs.configDir() + "/settings.json"));
  }
  EXPECT_EQ(HttpClient::Shared(), nullptr);
  EXPECT_EQ(CredentialStore::Shared(), nullptr);
  Log::SetEcho(true);
}

// The workers of the HTTP client and the credential store are made through ThreadMgr, so
// the thread count (the ping label shows it) includes them while they run.
TEST(PlatformServices, TheirWorkersAreCountedAmongTheProgramsThreads) {
  TempDir tmp;
  Log::SetEcho(false);
  DataDirs dirs = DataDirs::Resolve(tmp.path);
  std::string error;
  ASSERT_TRUE(dirs.Create(error)) << error;
  int before = ThreadMgr::instance().GetThreadCount();
  {
    PlatformServices services(dirs, true);
    EXPECT_EQ(ThreadMgr::instance().GetThreadCount(), before + 2);
  }
  EXPECT_EQ(ThreadMgr::instance().GetThreadCount(), before);
  Log::SetEcho(true);
}

}  // namespace
