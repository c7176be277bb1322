#include <atomic>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include <gio/gio.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include "engine/platform/CredentialStore.h"
#include "tests/support/ChildProcess.h"
#include "tests/support/LogCollector.h"
#include "tests/support/MainQueue.h"
#include "tests/support/TempDir.h"

// Each case runs in a fresh test process, because GLib keeps one session bus connection per
// process: the parent test starts the child (under a private bus where one is wanted) and
// reads its verdict. The child halves are disabled tests, so they run only when asked for.

namespace {

// The searches for leaks look for the plain start, s3cret; the bytes outside ASCII at the end
// check that the whole value comes back unchanged.
const char* const kSecret = "s3cret-Pa55 \xe5\xaf\x86\xe7\xa0\x81";

std::string ReadAll(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream text;
  text << in.rdbuf();
  return text.str();
}

// Runs one disabled child test in a new process; fails or skips this test as the child did.
void RunChild(const std::string& childTest, const std::map<std::string, std::string>& env,
              const std::vector<std::string>& wrapper = {}) {
  TempDir tmp;
  std::vector<std::string> argv = wrapper;
  argv.insert(argv.end(), {ChildProcess::SelfPath(), "--gtest_also_run_disabled_tests",
                           "--gtest_filter=DISABLED_CredentialChild." + childTest});
  std::map<std::string, std::string> childEnv = env;
  childEnv["BP_CREDENTIAL_CHILD"] = "1";
  ChildProcess child(argv, childEnv, tmp / "out");
  ASSERT_TRUE(child.Started());
  int status = child.Wait(std::chrono::seconds(90));
  std::string output = ReadAll(tmp / "out");
  size_t skipped = output.find("[  SKIPPED ]");
  if (status == 0 && skipped != std::string::npos) {
    size_t reason = output.rfind("Skipped", skipped);
    GTEST_SKIP() << (reason != std::string::npos ? output.substr(reason, skipped - reason) : output);
  }
  EXPECT_EQ(status, 0) << output;
  EXPECT_NE(output.find("[  PASSED  ] 1 test"), std::string::npos) << output;
}

// The answers of one store, drained as frames would.
struct Answers {
  explicit Answers(CredentialStore& s, MainQueue& q) : store(s), queue(q) {}
  bool Store(const std::string& key, const std::string& secret) {
    // Stays empty until the callback runs, which tells "no answer yet" from an answer of false.
    // The callback writes to this local, so the call has to wait for it here.
    std::optional<bool> ok;
    store.Store(key, secret, [&](bool r) { ok = r; });
    EXPECT_FALSE(ok.has_value());  // never answered inside the call
    EXPECT_TRUE(queue.DrainUntil([&] { return ok.has_value(); }, std::chrono::seconds(60)));
    return ok.value_or(false);
  }
  std::optional<std::string> Load(const std::string& key) {
    // A separate flag is needed because an empty secret is itself a valid answer, meaning that
    // nothing is stored under the key.
    bool answered = false;
    std::optional<std::string> secret;
    store.Load(key, [&](std::optional<std::string> s) {
      secret = std::move(s);
      answered = true;
    });
    EXPECT_TRUE(queue.DrainUntil([&] { return answered; }, std::chrono::seconds(60)));
    return secret;
  }
  bool Erase(const std::string& key) {
    std::optional<bool> ok;
    store.Erase(key, [&](bool r) { ok = r; });
    EXPECT_TRUE(queue.DrainUntil([&] { return ok.has_value(); }, std::chrono::seconds(60)));
    return ok.value_or(false);
  }
  CredentialStore& store;
  MainQueue& queue;
};

void ExpectUnavailableAndSilentAboutTheSecret(CredentialStore& store, MainQueue& queue, LogCollector& log) {
  EXPECT_FALSE(store.Probe());
  EXPECT_FALSE(store.Available());
  Answers answers(store, queue);
  EXPECT_FALSE(answers.Store("pwd", kSecret));
  EXPECT_EQ(answers.Load("pwd"), std::nullopt);
  EXPECT_FALSE(answers.Erase("pwd"));
  int notices = 0;
  for (const auto& line : log.Lines()) {
    if (line.find("passwords will not be remembered") != std::string::npos) ++notices;
    EXPECT_EQ(line.find("s3cret"), std::string::npos) << line;
  }
  EXPECT_EQ(notices, 1) << log.All();
}

bool ChildMode() { return std::getenv("BP_CREDENTIAL_CHILD") != nullptr; }

TEST(CredentialStore, WithoutASessionBusNothingIsKeptAndOneLineSaysSo) {
  RunChild("NoSessionBus", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=/nonexistent/bp-no-bus"}});
}

TEST(CredentialStore, ABusThatNeverAnswersCostsOnlyTheTimeOut) {
  // A socket that takes the connection and never says a word, as a hung bus would.
  TempDir tmp;
  std::string socketPath = tmp / "bus";
  int listener = socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_un address{};
  address.sun_family = AF_UNIX;
  std::snprintf(address.sun_path, sizeof address.sun_path, "%s", socketPath.c_str());
  ASSERT_EQ(bind(listener, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
  // The kernel completes connections to a listening socket by itself, so the child connects
  // although accept is never called, and then waits for a reply that does not come.
  ASSERT_EQ(listen(listener, 4), 0);
  // RunChild returns only after its wait for the child, so the socket stays open while the child
  // uses it.
  RunChild("SilentBus", {{"DBUS_SESSION_BUS_ADDRESS", "unix:path=" + socketPath}});
  close(listener);
}

TEST(CredentialStore, StoresLoadsAndErasesInARealKeyring) {
  for (const char* program : {"dbus-run-session", "gnome-keyring-daemon"}) {
    // Both programs are needed: one provides the private bus, the other the keyring on it.
    if (!ChildProcess::OnPath(program)) GTEST_SKIP() << program << " is not installed";
  }
  RunChild("RealKeyring", {{"DBUS_SESSION_BUS_ADDRESS", ""}}, {"dbus-run-session", "--"});
}

TEST(DISABLED_CredentialChild, NoSessionBus) {
  if (!ChildMode()) GTEST_SKIP() << "runs inside CredentialStore tests";
  MainQueue queue;
  LogCollector log;
  CredentialStore store(queue.Poster(), log.Sink());
  ExpectUnavailableAndSilentAboutTheSecret(store, queue, log);
}

TEST(DISABLED_CredentialChild, SilentBus) {
  if (!ChildMode()) GTEST_SKIP() << "runs inside CredentialStore tests";
  MainQueue queue;
  LogCollector log;
  CredentialStore::Options options;
  // A short limit keeps the test quick, since this bus uses up the whole of it.
  options.probeTimeout = std::chrono::milliseconds(300);
  CredentialStore store(queue.Poster(), log.Sink(), options);
  ExpectUnavailableAndSilentAboutTheSecret(store, queue, log);
  EXPECT_NE(log.All().find("did not answer in time"), std::string::npos) << log.All();
}

// Waits until the keyring owns its bus name, so a probe never starts a second keyring
// through bus activation.
bool WaitForSecretService(std::chrono::seconds limit) {
  GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  if (bus == nullptr) return false;
  bool owned = false;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!owned && std::chrono::steady_clock::now() < deadline) {
    GVariant* reply =
        g_dbus_connection_call_sync(bus, "org.freedesktop.DBus", "/org/freedesktop/DBus", "org.freedesktop.DBus",
                                    "NameHasOwner", g_variant_new("(s)", "org.freedesktop.secrets"),
                                    G_VARIANT_TYPE("(b)"), G_DBUS_CALL_FLAGS_NONE, 2000, nullptr, nullptr);
    if (reply != nullptr) {
      gboolean has = FALSE;
      g_variant_get(reply, "(b)", &has);
      owned = has;
      g_variant_unref(reply);
    }
    if (!owned) std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
  g_object_unref(bus);
  return owned;
}

TEST(DISABLED_CredentialChild, RealKeyring) {
  if (!ChildMode()) GTEST_SKIP() << "runs inside CredentialStore tests";
  TempDir home;
  std::filesystem::create_directories(home / "run");
  std::filesystem::permissions(home / "run", std::filesystem::perms::owner_all);
  std::string unlock = "keyring-unlock-word";
  ChildProcess keyring({"gnome-keyring-daemon", "--foreground", "--unlock", "--components=secrets"},
                       {{"HOME", home.path}, {"XDG_DATA_HOME", home / "data"}, {"XDG_RUNTIME_DIR", home / "run"}},
                       home / "keyring.log", &unlock);
  if (!keyring.Started()) GTEST_SKIP() << "gnome-keyring-daemon could not be started";
  if (!WaitForSecretService(std::chrono::seconds(15))) {
    GTEST_SKIP() << "the keyring did not come up on the private bus: " << ReadAll(home / "keyring.log");
  }

  MainQueue queue;
  LogCollector log;
  CredentialStore::Options patient;
  patient.probeTimeout = std::chrono::seconds(15);  // a loaded machine may take its time
  {
    CredentialStore store(queue.Poster(), log.Sink(), patient);
    ASSERT_TRUE(store.Probe()) << log.All();
    Answers answers(store, queue);
    EXPECT_EQ(answers.Load("pwd"), std::nullopt);  // nothing stored yet
    ASSERT_TRUE(answers.Store("pwd", kSecret)) << log.All();
    EXPECT_TRUE(answers.Store("other", "second"));
    EXPECT_EQ(answers.Load("pwd"), std::optional<std::string>(kSecret));
    EXPECT_TRUE(answers.Store("pwd", "replaced"));  // one secret per key
    EXPECT_EQ(answers.Load("pwd"), std::optional<std::string>("replaced"));
    ASSERT_TRUE(answers.Store("pwd", kSecret));
  }
  {
    // A later run of the program finds it again, and erasing takes only that key.
    CredentialStore store(queue.Poster(), log.Sink(), patient);
    Answers answers(store, queue);
    EXPECT_EQ(answers.Load("pwd"), std::optional<std::string>(kSecret));
    EXPECT_TRUE(answers.Erase("pwd"));
    EXPECT_EQ(answers.Load("pwd"), std::nullopt);
    EXPECT_TRUE(answers.Erase("pwd"));  // erasing nothing is fine
    EXPECT_EQ(answers.Load("other"), std::optional<std::string>("second"));
  }
  EXPECT_EQ(log.All().find("s3cret"), std::string::npos) << log.All();
  // The keyring keeps it encrypted: no file under the keyring's home holds it in the clear.
  keyring.Stop();
  for (const auto& entry : std::filesystem::recursive_directory_iterator(home.path)) {
    if (!entry.is_regular_file()) continue;
    EXPECT_EQ(ReadAll(entry.path()).find("s3cret"), std::string::npos) << entry.path();
  }
}

}  // namespace
