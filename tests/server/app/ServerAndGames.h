#pragma once
// The server program and headless games on loopback for a whole-match test: a folder of its
// own under the test's temporary folder, the server on free ports with the settings the test
// gives, and each game logged in and sent to a room by the same opening script lines.
#include <chrono>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>
#include <signal.h>
#include <unistd.h>

#include "tests/support/ChildProcess.h"

class ServerAndGames {
 public:
  // The start of every game's script: log in, wait for the user data, join, wait for the
  // match scene ({name} and {pwd} filled in by Login).
  static constexpr const char* kLogin = R"(wait-scene LoginScene 30
wait-object nameInput 30
type nameInput {name}
type pwdInput {pwd}
type ipInput 127.0.0.1
click btnLogin
wait-scene MainScene 60
wait-object btnJoin 30
# The user data follows the login result: join once it is there.
wait 3
click btnJoin
wait-scene GameScene 90
)";

  explicit ServerAndGames(const std::string& name)
      : dir(std::filesystem::path(::testing::TempDir()) / (name + "-" + std::to_string(::getpid()))),
        data(dir / "server-data") {
    std::filesystem::remove_all(dir);
    std::filesystem::create_directories(dir);
  }
  // Kept when something failed, for the logs.
  ~ServerAndGames() {
    if (server) server->Stop();
    if (!::testing::Test::HasFailure()) std::filesystem::remove_all(dir);
  }

  static std::string ReadFile(const std::filesystem::path& p) {
    std::ifstream in(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), {});
  }
  static void WriteFile(const std::filesystem::path& p, const std::string& text) { std::ofstream(p) << text; }
  static int Count(const std::string& text, const std::string& part) {
    int n = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++n;
    return n;
  }
  static std::string Login(const std::string& name, const std::string& pwd) {
    std::string s = std::regex_replace(kLogin, std::regex("\\{name\\}"), name);
    return std::regex_replace(s, std::regex("\\{pwd\\}"), pwd);
  }

  // The server on free ports with `settings` (KEY=VALUE each); false when it did not start.
  bool StartServer(const std::vector<std::string>& settings) {
    std::vector<std::string> argv{BP_SERVER_BIN, "--data-dir", data.string(), "--ready-file",
                                  (dir / "ready.json").string()};
    for (const char* k : {"lobby.port=0", "relay.port=0", "ping.port=0", "http.port=0"}) {
      argv.push_back("--set");
      argv.push_back(k);
    }
    for (const auto& k : settings) {
      argv.push_back("--set");
      argv.push_back(k);
    }
    server = std::make_unique<ChildProcess>(argv, std::map<std::string, std::string>{}, (dir / "server.log").string());
    for (int i = 0; i < 600 && ready.is_null(); ++i) {
      std::ifstream in(dir / "ready.json");
      if (in) {
        auto j = nlohmann::json::parse(in, nullptr, false);
        if (!j.is_discarded()) ready = j;
      }
      if (ready.is_null()) std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return !ready.is_null();
  }
  // SIGTERM and the exit status.
  int StopServer() {
    ::kill(server->Pid(), SIGTERM);
    return server->Wait(std::chrono::seconds(20));
  }

  // A headless game `who` playing `script`, with its own data folder; `command` is the game
  // program and whatever goes before its --headless.
  std::unique_ptr<ChildProcess> Game(const std::string& who, const std::string& script,
                                     std::vector<std::string> command) {
    WriteFile(dir / (who + ".script"), script);
    const std::string http = "http://127.0.0.1:" + std::to_string(ready["http"].get<int>());
    std::vector<std::string>& a = command;
    for (const std::string& s : {std::string("--headless"), std::string("--script"), (dir / (who + ".script")).string(),
                                 std::string("--data-dir"), (dir / who).string()})
      a.push_back(s);
    for (const std::string& s :
         {"VERSION_CHECK_URL=" + http + "/update", "REPORT_URL=" + http + "/report", "WEB_URL=" + http + "/",
          "PAY=" + http + "/pay", "GAME_SVR_PORT=" + std::to_string(ready["lobby"].get<int>()),
          "RELAY_SVR_PORT=" + std::to_string(ready["relay"].get<int>()),
          "PING_PORT=" + std::to_string(ready["ping"].get<int>())}) {
      a.push_back("--set");
      a.push_back(s);
    }
    return std::make_unique<ChildProcess>(a, std::map<std::string, std::string>{{"BOXPARTY_START_SCENE", ""}},
                                          (dir / (who + ".out")).string());
  }
  std::string GameLog(const std::string& who) const { return ReadFile(dir / who / "state" / "boxparty.log"); }
  std::string ServerLog() const { return ReadFile(dir / "server.log"); }

  const std::filesystem::path dir;
  const std::filesystem::path data;
  nlohmann::json ready;
  std::unique_ptr<ChildProcess> server;
};
