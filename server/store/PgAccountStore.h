#pragma once
// The accounts in PostgreSQL (or anything speaking its protocol and SQL, CockroachDB among
// them), for several lobby hosts sharing one database. The calls of IAccountStore queue work
// for a pool of threads, each with its own connection, prepared statements and queue. The
// work for one name or one account always goes to the same thread, so it runs in the order it
// was asked for, as on the single SQLite thread.
//
// Every request carries a deadline (accounts.timeout_ms from the moment it was queued): a
// database that is down or stops answering fails it at the latest then (the lobby answers
// UnknowErr), never later. A connection that fails or times out marks the database down for
// a backoff of 0.1 s, doubling to 5 s, during which requests fail at once; the next request
// after it tries again. Serialization failures and deadlocks (SQLSTATE class 40) run the
// transaction again, at most 5 more times.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "server/store/IAccountStore.h"
#include "server/store/PgConnection.h"

class PgAccountStore : public IAccountStore {
 public:
  struct Options {
    std::string dsn;       // a libpq connection string or URI
    std::string password;  // empty: the DSN's, PGPASSWORD or ~/.pgpass
    int pool = 4;
    int timeoutMs = 2000;
  };
  enum class OpenFailure { kNone, kUnreachable, kSchema };

  PgAccountStore() = default;
  ~PgAccountStore() override;
  PgAccountStore(const PgAccountStore&) = delete;
  PgAccountStore& operator=(const PgAccountStore&) = delete;

  // Connects once to check the schema (it must be PgSchema::kVersion: older asks for
  // --migrate, newer is refused) and starts the pool. False with `error` set and `failure`
  // telling which.
  bool Open(const Options& options, std::string& error, OpenFailure* failure = nullptr);
  // Runs what is queued (each request still within its deadline), closes the connections.
  void Close();

  void Find(std::string name, AccountCallback done) override;
  void Create(std::string name, std::string pwhash, int64_t nowSec,
              std::function<void(std::optional<Account>, bool created)> done) override;
  void UpdateHash(int64_t id, std::string pwhash) override;
  void TouchLogin(int64_t id, int64_t nowSec) override;
  // Totals are clamped to the range of the wire's int32 score.
  void AddScores(std::vector<std::pair<int64_t, int64_t>> deltas,
                 std::function<void(std::vector<std::pair<int64_t, int64_t>>)> done) override;
  void Barrier(std::function<void()> done) override;
  // A round trip on the connections in turn: false when the database is marked down, does not
  // answer by the request's deadline or fails it.
  void Probe(std::function<void(bool answered)> done) override;

  static constexpr int kMaxRetries = 5;
  // Statements and transactions run again after a class-40 failure, so far.
  uint64_t Retries() const { return retries_.load(); }

 private:
  using Clock = PgConnection::Clock;
  // A request: `run` gets a ready connection, or nullptr when the database cannot be used
  // before the deadline (it then answers its caller with a failure).
  struct Job {
    uint64_t seq = 0;
    Clock::time_point deadline;
    std::function<void(PgConnection*, Clock::time_point)> run;
  };
  struct Worker {
    PgConnection conn;
    std::thread thread;
    std::deque<Job> jobs;  // under mutex_
  };

  // Queues `run` on the thread of `key` (a name's or an account's hash).
  void Post(size_t key, std::function<void(PgConnection*, Clock::time_point)> run);
  void RunWorker(Worker& w);
  // The worker's connection, opened (and its statements prepared) when needed; nullptr
  // while the database is marked down or when opening fails.
  PgConnection* Ready(Worker& w, Clock::time_point deadline);
  bool PrepareAll(PgConnection& c, Clock::time_point deadline, std::string& error);
  void MarkDown(const std::string& why);
  void MarkUp();
  // A prepared statement, again on a class-40 failure; a lost connection marks the database down.
  PgConnection::Result Run(PgConnection& c, const char* name, const std::vector<std::optional<std::string>>& params,
                           Clock::time_point deadline);
  // Sleeps a little longer after each collision, at most until the deadline.
  void PauseBeforeRetry(int attempt, Clock::time_point deadline);
  // Logs a failed statement (a lost connection was logged as the database going down).
  static void Failed(const char* what, const PgConnection::Result& r);

  Options options_;
  std::string where_;  // the DSN without secrets, for log lines

  std::mutex mutex_;
  std::condition_variable wake_;
  std::set<uint64_t> unfinished_;                            // queued or running
  std::multimap<uint64_t, std::function<void()>> barriers_;  // by the first seq they do not wait for
  uint64_t nextSeq_ = 0;
  bool stopping_ = false;
  bool started_ = false;

  std::mutex downMutex_;
  Clock::time_point downUntil_{};
  std::chrono::milliseconds backoff_{100};
  bool down_ = false;

  std::vector<std::unique_ptr<Worker>> workers_;
  std::atomic<uint64_t> retries_{0};
  std::atomic<size_t> nextProbe_{0};
};
