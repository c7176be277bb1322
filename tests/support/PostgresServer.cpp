#include "tests/support/PostgresServer.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include <dirent.h>
#include <fcntl.h>
#include <libpq-fe.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

// The newest installed PostgreSQL's programs.
std::string FindBinaries() {
  std::error_code ec;
  std::vector<std::string> found;
  for (const auto& e : std::filesystem::directory_iterator("/usr/lib/postgresql", ec)) {
    if (std::filesystem::exists(e.path() / "bin" / "initdb")) found.push_back((e.path() / "bin").string());
  }
  std::sort(found.begin(), found.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  return found.empty() ? std::string() : found.back();
}

pid_t Spawn(const std::vector<std::string>& argv, const std::string& cwd, const std::string& log, int stdinFd,
            bool newSession) {
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinFd >= 0) posix_spawn_file_actions_adddup2(&actions, stdinFd, 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  if (!cwd.empty()) posix_spawn_file_actions_addchdir_np(&actions, cwd.c_str());
  posix_spawnattr_t attr;
  posix_spawnattr_init(&attr);
  if (newSession) {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSID);
  } else {
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETPGROUP);
    posix_spawnattr_setpgroup(&attr, 0);
  }
  pid_t pid = -1;
  if (posix_spawnp(&pid, argp[0], &actions, &attr, argp.data(), environ) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attr);
  return pid;
}

std::unique_ptr<PostgresServer>& Instance() {
  static std::unique_ptr<PostgresServer> server;
  return server;
}

}  // namespace

bool PostgresServer::Required() {
  const char* ci = std::getenv("CI");
  return ci && std::string(ci) == "true";
}

PostgresServer* PostgresServer::Shared(std::string* why) {
  static std::mutex mutex;
  static std::string failure;
  std::lock_guard<std::mutex> lock(mutex);
  auto& server = Instance();
  if (!server && failure.empty()) {
    std::unique_ptr<PostgresServer> s(new PostgresServer());
    if (s->Init(failure)) server = std::move(s);
    if (failure.empty() && !server) failure = "did not start";
  }
  if (!server && why) *why = failure;
  return server.get();
}

std::vector<std::string> PostgresServer::Command(const std::string& tool) const {
  std::string path = bin_ + "/" + tool;
  if (root_) return {"runuser", "-u", "postgres", "--", path};
  return {path};
}

int PostgresServer::RunTool(const std::string& tool, const std::vector<std::string>& args, const std::string& log) {
  auto argv = Command(tool);
  argv.insert(argv.end(), args.begin(), args.end());
  pid_t pid = Spawn(argv, dir_, log, -1, false);
  if (pid <= 0) return -1;
  int status = 0;
  while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool PostgresServer::Init(std::string& why) {
  bin_ = FindBinaries();
  if (bin_.empty()) {
    why = "not installed (no /usr/lib/postgresql/*/bin/initdb)";
    return false;
  }
  root_ = ::geteuid() == 0;
  std::string pattern = (std::filesystem::temp_directory_path() / "bp-pg-XXXXXX").string();
  if (!mkdtemp(pattern.data())) {
    why = "cannot make a temporary folder";
    return false;
  }
  dir_ = pattern;
  if (root_) {
    passwd* pw = getpwnam("postgres");
    if (!pw || ::chown(dir_.c_str(), pw->pw_uid, pw->pw_gid) != 0) {
      why = "no postgres user to run the server as";
      return false;
    }
  }
  // The watchdog: its own session, so a signal to this program's group leaves it; it reads
  // until this program's end closes the pipe, then ends the server and removes the folder.
  int fds[2];
  if (pipe2(fds, O_CLOEXEC) != 0) {
    why = "no pipe";
    return false;
  }
  watchdogPipe_ = fds[1];
  const std::string script =
      "cat >/dev/null; pid=$(head -n1 \"$1/data/postmaster.pid\" 2>/dev/null); "
      "if [ -n \"$pid\" ]; then kill -QUIT \"$pid\"; kill -CONT \"$pid\"; "
      "while kill -0 \"$pid\" 2>/dev/null && [ \"$(cut -d' ' -f3 /proc/$pid/stat)\" != Z ]; do sleep 0.1; done; fi; "
      "rm -rf \"$1\"";
  watchdog_ = Spawn({"/bin/sh", "-c", script, "bp-pg-watchdog", dir_}, "/", "/dev/null", fds[0], true);
  ::close(fds[0]);

  const std::string log = dir_ + "/setup.log";
  if (RunTool("initdb",
              {"-D", dir_ + "/data", "-U", "postgres", "-A", "trust", "-E", "UTF8", "--locale=C", "--no-sync"},
              log) != 0) {
    why = "initdb failed (see " + log + ")";
    return false;
  }
  // The superuser needs nothing; every other role its password.
  {
    std::ofstream hba(dir_ + "/data/pg_hba.conf", std::ios::trunc);
    hba << "local all postgres trust\nlocal all all scram-sha-256\n";
  }
  if (!Start()) {
    why = "the server did not start (see " + dir_ + "/postgres.log)";
    return false;
  }
  if (!Admin(std::string("CREATE ROLE ") + kAppRole + " LOGIN PASSWORD '" + kAppPassword + "'")) {
    why = "cannot create the application role";
    return false;
  }
  return true;
}

PostgresServer::~PostgresServer() {
  pid_t pm = PostmasterPid();
  if (pm > 0) {
    Thaw();
    ::kill(pm, SIGQUIT);
  }
  if (launcher_ > 0) {
    int status = 0;
    waitpid(launcher_, &status, 0);
  }
  // The server is gone: the watchdog is ended by its pid before the pipe closes, so it never
  // signals a pid from a stale pid file.
  if (watchdog_ > 0) {
    ::kill(watchdog_, SIGKILL);
    waitpid(watchdog_, nullptr, 0);
  }
  if (watchdogPipe_ >= 0) ::close(watchdogPipe_);
  std::error_code ec;
  if (!dir_.empty()) std::filesystem::remove_all(dir_, ec);
}

pid_t PostgresServer::PostmasterPid() const {
  std::ifstream in(dir_ + "/data/postmaster.pid");
  long pid = 0;
  if (!(in >> pid) || pid <= 0) return -1;
  // A pid file an immediate stop left behind names no live postmaster.
  if (::kill(static_cast<pid_t>(pid), 0) != 0) return -1;
  return static_cast<pid_t>(pid);
}

bool PostgresServer::Start() {
  auto argv = Command("postgres");
  for (const char* a : {"-D", "", "-k", "", "-c", "listen_addresses=", "-c", "fsync=off", "-c", "full_page_writes=off",
                        "-c", "max_connections=200"})
    argv.push_back(a);
  auto at = std::find(argv.begin(), argv.end(), "-D");
  *(at + 1) = dir_ + "/data";
  at = std::find(argv.begin(), argv.end(), "-k");
  *(at + 1) = dir_;
  if (launcher_ > 0) {
    waitpid(launcher_, nullptr, 0);
    launcher_ = -1;
  }
  launcher_ = Spawn(argv, dir_, dir_ + "/postgres.log", -1, false);
  return launcher_ > 0 && WaitReady(30);
}

bool PostgresServer::WaitReady(int seconds) {
  const std::string dsn = Dsn("postgres");
  auto until = std::chrono::steady_clock::now() + std::chrono::seconds(seconds);
  while (std::chrono::steady_clock::now() < until) {
    if (PQping(dsn.c_str()) == PQPING_OK) return true;
    int status = 0;
    if (launcher_ > 0 && waitpid(launcher_, &status, WNOHANG) == launcher_) {
      launcher_ = -1;
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return false;
}

bool PostgresServer::Stop() {
  if (frozen_) {
    // Stopped processes take the immediate stop first when resumed: a frozen backend never
    // gets to answer what it was sent.
    SignalCluster(SIGQUIT);
    Thaw();
    if (launcher_ > 0) waitpid(launcher_, nullptr, 0);
    launcher_ = -1;
    return PostmasterPid() < 0;
  }
  int rc = RunTool("pg_ctl", {"stop", "-D", dir_ + "/data", "-m", "immediate", "-w"}, dir_ + "/setup.log");
  if (launcher_ > 0) {
    waitpid(launcher_, nullptr, 0);
    launcher_ = -1;
  }
  return rc == 0;
}

void PostgresServer::SignalCluster(int sig) {
  pid_t pm = PostmasterPid();
  if (pm <= 0) return;
  std::vector<pid_t> pids{pm};
  if (DIR* d = opendir("/proc")) {
    while (dirent* e = readdir(d)) {
      pid_t pid = static_cast<pid_t>(std::atol(e->d_name));
      if (pid <= 0) continue;
      std::ifstream stat(std::string("/proc/") + e->d_name + "/stat");
      std::string line;
      std::getline(stat, line);
      auto close = line.rfind(')');
      if (close == std::string::npos) continue;
      char state;
      long ppid = 0;
      if (sscanf(line.c_str() + close + 1, " %c %ld", &state, &ppid) == 2 && ppid == pm) pids.push_back(pid);
    }
    closedir(d);
  }
  for (pid_t p : pids) ::kill(p, sig);
  // runuser stops itself when its child stops, and must go on to reap it.
  if (sig == SIGCONT && launcher_ > 0) ::kill(launcher_, SIGCONT);
}

void PostgresServer::Freeze() {
  SignalCluster(SIGSTOP);
  frozen_ = true;
}

void PostgresServer::Thaw() {
  SignalCluster(SIGCONT);
  frozen_ = false;
}

std::string PostgresServer::Dsn(const std::string& database, const std::string& user) const {
  return "host=" + dir_ + " dbname=" + database + " user=" + user;
}

bool PostgresServer::Admin(const std::string& sql) {
  PGconn* c = PQconnectdb(Dsn("postgres").c_str());
  bool ok = PQstatus(c) == CONNECTION_OK;
  if (ok) {
    PGresult* r = PQexec(c, sql.c_str());
    ok = PQresultStatus(r) == PGRES_COMMAND_OK;
    PQclear(r);
  }
  PQfinish(c);
  return ok;
}

std::string PostgresServer::CreateDatabase(const std::string& owner) {
  const std::string name = "t" + std::to_string(nextDatabase_++);
  if (!Admin("CREATE DATABASE " + name + " OWNER " + owner)) return {};
  return name;
}
