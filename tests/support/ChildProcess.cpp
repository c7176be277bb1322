#include "tests/support/ChildProcess.h"

#include <cstdlib>
#include <cstring>
#include <thread>

#include <fcntl.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

ChildProcess::ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
                           const std::string& outputFile, const std::string* stdinText) {
  std::map<std::string, std::string> merged;
  for (char** e = environ; *e != nullptr; ++e) {
    std::string entry = *e;
    size_t eq = entry.find('=');
    if (eq != std::string::npos) merged[entry.substr(0, eq)] = entry.substr(eq + 1);
  }
  for (const auto& [name, value] : env) {
    if (value.empty()) merged.erase(name);
    else merged[name] = value;
  }
  std::vector<std::string> envText;
  for (const auto& [name, value] : merged) envText.push_back(name + "=" + value);
  std::vector<char*> envp;
  for (auto& e : envText) envp.push_back(e.data());
  envp.push_back(nullptr);
  std::vector<std::string> args = argv;
  std::vector<char*> argp;
  for (auto& a : args) argp.push_back(a.data());
  argp.push_back(nullptr);

  int input[2] = {-1, -1};
  if (stdinText != nullptr && pipe2(input, O_CLOEXEC) != 0) return;

  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  if (stdinText != nullptr) posix_spawn_file_actions_adddup2(&actions, input[0], 0);
  else posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  posix_spawnattr_t attributes;
  posix_spawnattr_init(&attributes);
  posix_spawnattr_setflags(&attributes, POSIX_SPAWN_SETPGROUP);
  posix_spawnattr_setpgroup(&attributes, 0);
  if (posix_spawnp(&pid, argp[0], &actions, &attributes, argp.data(), envp.data()) != 0) pid = -1;
  posix_spawn_file_actions_destroy(&actions);
  posix_spawnattr_destroy(&attributes);

  if (stdinText != nullptr) {
    close(input[0]);
    if (pid > 0 && !stdinText->empty()) {
      ssize_t written = write(input[1], stdinText->data(), stdinText->size());
      (void)written;
    }
    close(input[1]);
  }
}

ChildProcess::~ChildProcess() { Stop(); }

int ChildProcess::Wait(std::chrono::milliseconds limit) {
  if (pid <= 0) return -1;
  auto deadline = std::chrono::steady_clock::now() + limit;
  while (!reaped) {
    int s = 0;
    pid_t done = waitpid(pid, &s, WNOHANG);
    if (done == pid) {
      reaped = true;
      // A death by signal is reported the way shells do: SIGKILL, 9, gives 137.
      status = WIFEXITED(s) ? WEXITSTATUS(s) : 128 + WTERMSIG(s);
      break;
    }
    if (std::chrono::steady_clock::now() >= deadline) {
      Stop();
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  // Whatever the program left behind in its group goes with it.
  Stop();
  return status;
}

void ChildProcess::Stop() {
  if (pid <= 0 || groupEnded) return;
  if (!reaped) {
    kill(-pid, SIGTERM);
    // Up to 300 checks 10 ms apart, so about three seconds to end before SIGKILL.
    for (int i = 0; i < 300 && !reaped; ++i) {
      int s = 0;
      if (waitpid(pid, &s, WNOHANG) == pid) reaped = true;
      else std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    if (!reaped) {
      kill(-pid, SIGKILL);
      waitpid(pid, nullptr, 0);
      reaped = true;
    }
  }
  kill(-pid, SIGKILL);  // the group's stragglers, if any
  groupEnded = true;
}

std::string ChildProcess::SelfPath() {
  char path[4096];
  ssize_t n = readlink("/proc/self/exe", path, sizeof path - 1);
  // readlink adds no terminating zero, so the length has to come from its result.
  return n > 0 ? std::string(path, static_cast<size_t>(n)) : std::string();
}

bool ChildProcess::OnPath(const std::string& program) {
  const char* path = std::getenv("PATH");
  std::string dirs = path ? path : "";
  size_t start = 0;
  while (start <= dirs.size()) {
    size_t end = dirs.find(':', start);
    std::string dir = dirs.substr(start, end == std::string::npos ? std::string::npos : end - start);
    // Empty PATH entries are skipped rather than taken as the current folder.
    if (!dir.empty() && access((dir + "/" + program).c_str(), X_OK) == 0) return true;
    if (end == std::string::npos) break;
    start = end + 1;
  }
  return false;
}
