#pragma once
// A protected store for secrets (the remembered password), kept in the desktop keyring
// through libsecret, never in a file of ours.
//
// libsecret's calls can block for a long time (a D-Bus peer that does not answer, a keyring
// waiting for an unlock prompt), so every call runs on one worker thread of this store and
// is bounded by a time-out; answers come back through the poster (a function that hands a
// callback to the main thread) at a later frame. The worker drives libsecret's asynchronous
// calls on a GLib main context of its own and gives up on a call when its time is over,
// whether or not libsecret honours the cancellation.
//
// The first call (or Probe, meant for start-up before the first frame) asks the keyring
// whether it answers. When it does not (no session bus, no secret service, no answer in
// time), the store reports itself unavailable, keeps nothing, and logs once that passwords
// will not be remembered. No line it logs carries a secret.
#include <chrono>
#include <condition_variable>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>

#include "base/LogSink.h"
#include "base/MainThreadPoster.h"

class ManagedThread;

class CredentialStore {
 public:
  using DoneCallback = std::function<void(bool ok)>;
  using LoadCallback = std::function<void(std::optional<std::string> secret)>;

  struct Options {
    std::chrono::milliseconds probeTimeout{3000};
    // Long enough for a person to answer the keyring's unlock prompt.
    std::chrono::milliseconds callTimeout{30000};
  };

  CredentialStore(MainThreadPoster poster, LogSink log);
  CredentialStore(MainThreadPoster poster, LogSink log, Options options);
  ~CredentialStore();
  CredentialStore(const CredentialStore&) = delete;
  CredentialStore& operator=(const CredentialStore&) = delete;

  // The store of the running program, set by the program at start (null before).
  static CredentialStore* Shared();
  static void SetShared(CredentialStore* store);

  // Asks the keyring now and waits for the answer, at most about probeTimeout. For start-up,
  // before the first frame; later calls return what the first found.
  bool Probe();
  // False until a probe found a keyring that answers.
  bool Available() const;

  // Each answers through the poster. Store and Erase report whether the keyring took the
  // change; Load gives the secret, or nothing when none is kept under `key` (or no keyring).
  void Store(const std::string& key, const std::string& secret, DoneCallback done = {});
  void Load(const std::string& key, LoadCallback done);
  void Erase(const std::string& key, DoneCallback done = {});

  // The worker's work items, defined where they are used.
  struct Job;
  struct Call;

 private:
  enum class State { Unknown, Available, Unavailable };

  void Submit(std::unique_ptr<Job> job);
  void Run();
  void RunProbe();
  void RunJob(Job& job);
  bool Await(const std::shared_ptr<Call>& call, std::chrono::milliseconds limit);
  void Report(const std::string& line);

  MainThreadPoster poster;
  LogSink log;
  Options options;

  mutable std::mutex lock;  // guards everything below
  std::condition_variable wake;
  std::deque<std::unique_ptr<Job>> jobs;
  bool stopping = false;
  State state = State::Unknown;
  void* currentCancellable = nullptr;  // GCancellable* of the call in progress
  void* context = nullptr;             // GMainContext* the worker drives
  ManagedThread* worker = nullptr;     // made through ThreadMgr, so the thread count includes it
};
