#pragma once
// Starts a program for a test (no shell) in a process group of its own, with extra
// environment variables and its output in a file, and ends it — the whole group, by id —
// when the test is done with it, so no daemon it started outlives the test.
#include <chrono>
#include <map>
#include <string>
#include <vector>

#include <sys/types.h>

class ChildProcess {
 public:
  // `env` entries are set (an empty value unsets the variable). `stdinText`, when given, is
  // written to the program's standard input, which is then closed.
  ChildProcess(const std::vector<std::string>& argv, const std::map<std::string, std::string>& env,
               const std::string& outputFile, const std::string* stdinText = nullptr);
  ~ChildProcess();
  ChildProcess(const ChildProcess&) = delete;
  ChildProcess& operator=(const ChildProcess&) = delete;

  bool Started() const { return pid > 0; }
  pid_t Pid() const { return pid; }
  // The exit status once it ended by itself within `limit`; otherwise it is killed and -1.
  int Wait(std::chrono::milliseconds limit);
  // Ends the group (SIGTERM, then SIGKILL when it lingers) and reaps the program.
  void Stop();

  // The path of this test program, for running some of its tests in a fresh process.
  static std::string SelfPath();
  // Whether a program is found on PATH.
  static bool OnPath(const std::string& program);

 private:
  pid_t pid = -1;
  bool reaped = false;
  bool groupEnded = false;
  int status = -1;
};
