/*
 * Spreads account requests over a pool of threads, each owning one PostgreSQL connection and one
 * queue. Post picks the queue from a key and stamps a sequence number and a deadline; RunWorker
 * takes the job, has Ready supply a connection or nullptr, and calls the job, which runs its
 * statements and its callback on that thread. mutex_ guards the queues, sequence numbers and
 * barriers, downMutex_ the pool's shared down mark, and neither is held while a job runs. Open has
 * to succeed before requests are taken, and Close lets the workers drain their queues.
 */
#include "server/store/PgAccountStore.h"

#include <algorithm>
#include <cstdint>
#include <limits>
#include <random>

#include "base/Log.h"
#include "server/common/AccountName.h"
#include "server/store/PgSchema.h"

namespace {
constexpr const char* kComp = "db";
constexpr std::chrono::milliseconds kFirstBackoff{100};
constexpr std::chrono::milliseconds kMaxBackoff{5000};

struct Statement {
  const char* name;
  const char* sql;
};
// Prepared by PrepareAll on each new connection and run by name. AccountOf reads id, name, pwhash
// and score by position, so the SELECTs that feed it must keep that column order.
constexpr Statement kStatements[] = {
    {"find", "SELECT id, name, pwhash, score FROM accounts WHERE name = $1"},
    // A name another front created a moment ago yields no row: the caller then verifies
    // against that account instead.
    {"insert",
     "INSERT INTO accounts (name, pwhash, score, created, last_login, skeleton) VALUES ($1, $2, 0, $3, $3, $4) "
     "ON CONFLICT (name) DO NOTHING RETURNING id"},
    // Another name that looks the same (AccountName::Skeleton).
    {"look_alike", "SELECT id, name, pwhash, score FROM accounts WHERE skeleton = $1 AND name <> $2 LIMIT 1"},
    {"rehash", "UPDATE accounts SET pwhash = $2 WHERE id = $1"},
    {"touch", "UPDATE accounts SET last_login = $2 WHERE id = $1"},
    {"add_score",
     "UPDATE accounts SET score = LEAST(GREATEST(score + $2, -2147483648), 2147483647) WHERE id = $1 "
     "RETURNING score"},
    {"probe", "SELECT 1"},
};

std::string Num(int64_t v) { return std::to_string(v); }

}  // namespace

PgAccountStore::~PgAccountStore() { Close(); }

bool PgAccountStore::Open(const Options& options, std::string& error, OpenFailure* failure) {
  auto fail = [&](OpenFailure f, std::string why) {
    error = std::move(why);
    if (failure) *failure = f;
    return false;
  };
  if (failure) *failure = OpenFailure::kNone;
  options_ = options;
  // Post takes the key modulo the number of workers, so there has to be at least one.
  if (options_.pool < 1) options_.pool = 1;
  where_ = PgConnection::Describe(options_.dsn);
  const auto deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
  PgConnection probe;
  std::string why;
  if (!probe.Connect(options_.dsn, options_.password, deadline, why))
    return fail(OpenFailure::kUnreachable, "cannot reach the account database (" + where_ + "): " + why);
  const int version = PgSchema::ReadVersion(probe, deadline, why);
  if (version < 0)
    return fail(OpenFailure::kUnreachable, "cannot read the account database's schema (" + where_ + "): " + why);
  if (version > PgSchema::kVersion) {
    return fail(OpenFailure::kSchema, "the account database (" + where_ + ") has schema version " +
                                          std::to_string(version) + ", newer than this server's " +
                                          std::to_string(PgSchema::kVersion));
  }
  if (version < PgSchema::kVersion) {
    return fail(OpenFailure::kSchema, "the account database (" + where_ + ") has schema version " +
                                          std::to_string(version) + ", this server needs " +
                                          std::to_string(PgSchema::kVersion) + ": run boxparty-server --migrate");
  }
  probe.Close();
  std::lock_guard<std::mutex> lock(mutex_);
  for (int i = 0; i < options_.pool; ++i) workers_.push_back(std::make_unique<Worker>());
  for (auto& w : workers_) w->thread = std::thread([this, w = w.get()] { RunWorker(*w); });
  // Still true after an earlier Close. The new threads read it only under mutex_, which is held
  // here, so they cannot see the old value and leave at once.
  stopping_ = false;
  started_ = true;
  Log::InfoAt(kComp, 0, "accounts in PostgreSQL ({}), {} connections", where_, options_.pool);
  return true;
}

void PgAccountStore::Close() {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) return;
    stopping_ = true;
  }
  wake_.notify_all();
  // Joined without mutex_, which the workers need to finish their queues and barriers.
  for (auto& w : workers_) {
    if (w->thread.joinable()) w->thread.join();
  }
  std::lock_guard<std::mutex> lock(mutex_);
  workers_.clear();
  started_ = false;
}

void PgAccountStore::Post(size_t key, std::function<void(PgConnection*, Clock::time_point)> run) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (stopping_ || !started_) return;
    // Equal keys land on one worker, whose queue is first in, first out: with 4 workers, keys 6
    // and 10 both go to worker 2.
    Worker& w = *workers_[key % workers_.size()];
    Job job;
    job.seq = nextSeq_++;
    // Time spent in the queue counts: with a timeout of 2000 ms, a request that waited 1500 ms has
    // 500 ms left for connecting and all its statements.
    job.deadline = Clock::now() + std::chrono::milliseconds(options_.timeoutMs);
    job.run = std::move(run);
    unfinished_.insert(job.seq);
    w.jobs.push_back(std::move(job));
  }
  // All workers share wake_, so waking just one could reach a thread whose own queue is empty and
  // leave the job waiting.
  wake_.notify_all();
}

void PgAccountStore::Barrier(std::function<void()> done) {
  {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!started_) return;
    // Filed under the number the next request will get: after requests 0 to 2 that is 3, and the
    // barrier is due once the lowest unfinished number is at least 3 or nothing is unfinished.
    // Whichever worker sees that first runs it.
    barriers_.emplace(nextSeq_, std::move(done));
  }
  wake_.notify_all();
}

void PgAccountStore::Probe(std::function<void(bool answered)> done) {
  Post(nextProbe_++, [this, done = std::move(done)](PgConnection* c, Clock::time_point deadline) {
    if (!c) return done(false);
    auto r = Run(*c, "probe", {}, deadline);
    if (!r.Ok()) Failed("probe", r);
    done(r.Ok());
  });
}

void PgAccountStore::RunWorker(Worker& w) {
  // Connected ahead of the first request, so that one does not pay for it.
  Ready(w, Clock::now() + std::chrono::milliseconds(options_.timeoutMs));
  std::unique_lock<std::mutex> lock(mutex_);
  for (;;) {
    // A barrier runs once every request queued before it has finished.
    const uint64_t oldest = unfinished_.empty() ? std::numeric_limits<uint64_t>::max() : *unfinished_.begin();
    if (!barriers_.empty() && barriers_.begin()->first <= oldest) {
      auto done = std::move(barriers_.begin()->second);
      barriers_.erase(barriers_.begin());
      // Released for the callback, which may itself queue work through Post or Barrier; both take
      // mutex_.
      lock.unlock();
      if (done) done();
      lock.lock();
      wake_.notify_all();  // a stopping worker may wait for the last barrier to go
      continue;
    }
    if (!w.jobs.empty()) {
      Job job = std::move(w.jobs.front());
      w.jobs.pop_front();
      lock.unlock();
      // A request that waited past its deadline fails without touching the database.
      PgConnection* c = Clock::now() < job.deadline ? Ready(w, job.deadline) : nullptr;
      job.run(c, job.deadline);
      lock.lock();
      // Only now, after the job and its callback have returned, does the request stop holding back
      // barriers; the wake-up lets an idle worker run one that has become due.
      unfinished_.erase(job.seq);
      wake_.notify_all();
      continue;
    }
    // Reached with this worker's queue empty. A barrier may still wait for another worker's
    // request, so the thread stays until none is left.
    if (stopping_ && barriers_.empty()) break;
    wake_.wait(lock);
  }
  lock.unlock();
  w.conn.Close();
}

// Runs without mutex_, so a slow connect delays this worker's queue but not Post or the other
// workers. The down mark belongs to the whole pool: during the backoff even a worker whose
// connection still works gets nullptr.
PgConnection* PgAccountStore::Ready(Worker& w, Clock::time_point deadline) {
  {
    std::lock_guard<std::mutex> lock(downMutex_);
    if (Clock::now() < downUntil_) return nullptr;
  }
  // A connection the server closed while it was idle (a restart) is opened again at once.
  if (w.conn.Healthy()) return &w.conn;
  std::string why;
  if (!w.conn.Connect(options_.dsn, options_.password, deadline, why) || !PrepareAll(w.conn, deadline, why)) {
    // Closed even if only a prepare failed: Healthy looks at the connection alone and would later
    // pass one that lacks statements.
    w.conn.Close();
    MarkDown(why);
    return nullptr;
  }
  MarkUp();
  return &w.conn;
}

bool PgAccountStore::PrepareAll(PgConnection& c, Clock::time_point deadline, std::string& error) {
  for (const auto& s : kStatements) {
    auto r = c.Prepare(s.name, s.sql, deadline);
    if (!r.Ok()) {
      error = std::string("cannot prepare ") + s.name + ": " + r.message;
      return false;
    }
  }
  return true;
}

void PgAccountStore::MarkDown(const std::string& why) {
  std::lock_guard<std::mutex> lock(downMutex_);
  const auto now = Clock::now();
  // Counting failures that come together as one keeps a single outage from doubling the backoff
  // once per worker.
  if (now < downUntil_) return;  // another connection found out already
  downUntil_ = now + backoff_;
  Log::WarnAt(kComp, 0, "account database ({}): {}; requests fail for {} ms, then it is tried again", where_, why,
              backoff_.count());
  // Failures in a row wait 100, 200, 400, 800, 1600, 3200 and then 5000 ms, as 6400 is capped;
  // MarkUp goes back to 100.
  backoff_ = std::min(backoff_ * 2, kMaxBackoff);
  down_ = true;
}

void PgAccountStore::MarkUp() {
  std::lock_guard<std::mutex> lock(downMutex_);
  backoff_ = kFirstBackoff;
  if (down_) Log::InfoAt(kComp, 0, "account database ({}) answers again", where_);
  down_ = false;
}

PgConnection::Result PgAccountStore::Run(PgConnection& c, const char* name,
                                         const std::vector<std::optional<std::string>>& params,
                                         Clock::time_point deadline) {
  PgConnection::Result r;
  // Up to six runs in all: the first and kMaxRetries repeats. Repeating the statement alone is
  // enough because each one run here is its own transaction. After the last run a kRetry result
  // goes back to the caller as it is.
  for (int attempt = 0; attempt <= kMaxRetries; ++attempt) {
    r = c.RunPrepared(name, params, deadline);
    if (r.outcome != PgConnection::Outcome::kRetry || attempt == kMaxRetries) break;
    PauseBeforeRetry(attempt, deadline);
  }
  if (r.outcome == PgConnection::Outcome::kLost) MarkDown(r.message);
  return r;
}

void PgAccountStore::PauseBeforeRetry(int attempt, Clock::time_point deadline) {
  ++retries_;
  // 1, 2, 4, 8, 16 ms and a random part as long, so two transactions that collided do not
  // collide again in step; never past the request's deadline.
  thread_local std::minstd_rand random(std::random_device{}());
  const int base = 1 << attempt;
  auto pause = std::chrono::microseconds(base * 1000 + static_cast<int>(random() % (base * 1000)));
  auto latest = deadline - Clock::now();
  if (latest <= Clock::duration::zero()) return;
  std::this_thread::sleep_for(std::min<Clock::duration>(pause, latest));
}

void PgAccountStore::Failed(const char* what, const PgConnection::Result& r) {
  if (r.outcome == PgConnection::Outcome::kLost) return;  // MarkDown said it
  Log::ErrorAt(kComp, 0, "{}: {} (SQLSTATE {})", what, r.message, r.sqlState);
}

namespace {
// nullopt covers both a failure and an empty result, so a caller that has to tell a free name from
// a failed query checks r.Ok() first, as Find does.
std::optional<Account> AccountOf(const PgConnection::Result& r) {
  if (!r.Ok() || r.Rows() < 1) return std::nullopt;
  Account a;
  a.id = r.Int(0, 0);
  a.name = r.Text(0, 1);
  a.pwhash = r.Text(0, 2);
  a.score = r.Int(0, 3);
  return a;
}
}  // namespace

void PgAccountStore::Find(std::string name, AccountCallback done) {
  const size_t key = std::hash<std::string>{}(name);
  Post(key, [this, name = std::move(name), done = std::move(done)](PgConnection* c, Clock::time_point deadline) {
    if (!c) return done(std::nullopt, true);
    auto r = Run(*c, "find", {name}, deadline);
    if (!r.Ok()) {
      Failed("find", r);
      return done(std::nullopt, true);
    }
    done(AccountOf(r), false);
  });
}

void PgAccountStore::Create(std::string name, std::string pwhash, int64_t nowSec,
                            std::function<void(std::optional<Account>, bool)> done) {
  // Look-alike names share a skeleton and so a thread: two of them asked for at once on this
  // host cannot both pass the check below.
  std::string skeleton = AccountName::Skeleton(name);
  // An empty skeleton has nothing to compare: the name itself becomes the key, the look-alike
  // check is skipped, and NULL is stored.
  const size_t key = std::hash<std::string>{}(skeleton.empty() ? name : skeleton);
  Post(key, [this, name = std::move(name), pwhash = std::move(pwhash), skeleton = std::move(skeleton), nowSec,
             done = std::move(done)](PgConnection* c, Clock::time_point deadline) {
    if (!c) return done(std::nullopt, false);
    std::optional<std::string> sk;
    if (!skeleton.empty()) {
      sk = skeleton;
      // A name that looks like an existing one: that account comes back, its name not the
      // one asked for, and nothing is made. A failed check makes nothing either.
      auto l = Run(*c, "look_alike", {skeleton, name}, deadline);
      if (!l.Ok()) {
        Failed("look-alike check", l);
        return done(std::nullopt, false);
      }
      if (auto other = AccountOf(l)) {
        // This account has a name the caller did not ask for, so its hash is not handed out.
        other->pwhash.clear();
        return done(other, false);
      }
    }
    auto r = Run(*c, "insert", {name, pwhash, Num(nowSec), sk}, deadline);
    // No row and no error means the name exists: ON CONFLICT skipped the insert, and the find
    // below fetches that account. The look-alike query leaves out the name itself, so it does not
    // catch this case.
    if (r.Ok() && r.Rows() == 1) {
      Account a;
      a.id = r.Int(0, 0);
      a.name = name;
      a.pwhash = pwhash;
      return done(a, true);
    }
    if (!r.Ok()) Failed("create", r);
    if (!c->Connected()) return done(std::nullopt, false);
    // Taken in the meantime (two first logins at once, maybe on two fronts): the second
    // verifies against the first. Never a second account for one name.
    auto f = Run(*c, "find", {name}, deadline);
    if (!f.Ok()) Failed("find", f);
    done(AccountOf(f), false);
  });
}

void PgAccountStore::UpdateHash(int64_t id, std::string pwhash) {
  Post(std::hash<int64_t>{}(id), [this, id, pwhash = std::move(pwhash)](PgConnection* c, Clock::time_point deadline) {
    if (!c) {
      Log::WarnAt(kComp, 0, "account {}: the renewed hash is not saved, the database is unreachable", id);
      return;
    }
    auto r = Run(*c, "rehash", {Num(id), pwhash}, deadline);
    if (!r.Ok()) Failed("rehash", r);
  });
}

void PgAccountStore::TouchLogin(int64_t id, int64_t nowSec) {
  Post(std::hash<int64_t>{}(id), [this, id, nowSec](PgConnection* c, Clock::time_point deadline) {
    if (!c) return;  // only the time of the last login is lost
    auto r = Run(*c, "touch", {Num(id), Num(nowSec)}, deadline);
    if (!r.Ok()) Failed("last login", r);
  });
}

void PgAccountStore::AddScores(std::vector<std::pair<int64_t, int64_t>> deltas,
                               std::function<void(std::vector<std::pair<int64_t, int64_t>>)> done) {
  // On the thread of the battle's lowest id.
  int64_t lowest = deltas.empty() ? 0 : deltas.front().first;
  for (const auto& d : deltas) lowest = std::min(lowest, d.first);
  Post(std::hash<int64_t>{}(lowest), [this, deltas = std::move(deltas), done = std::move(done)](
                                         PgConnection* c, Clock::time_point deadline) {
    std::vector<std::pair<int64_t, int64_t>> totals;
    if (!c) {
      Log::ErrorAt(kComp, 0, "battle totals of {} players not saved: the account database is unreachable",
                   deltas.size());
      if (done) done(std::move(totals));
      return;
    }
    // Rows are locked in the order of their ids, so two battles sharing players cannot deadlock.
    std::vector<size_t> order(deltas.size());
    for (size_t i = 0; i < order.size(); ++i) order[i] = i;
    // Indices are sorted, not the deltas, so the totals can be returned in the caller's order.
    std::stable_sort(order.begin(), order.end(), [&](size_t a, size_t b) { return deltas[a].first < deltas[b].first; });
    constexpr int64_t kLo = std::numeric_limits<int32_t>::min(), kHi = std::numeric_limits<int32_t>::max();
    PgConnection::Result r;
    std::map<int64_t, int64_t> after;
    // Run is not used here: after a class-40 failure the server has aborted the whole transaction,
    // so repeating one statement could not help. The loop starts again at BEGIN, with the map
    // emptied because its totals were rolled back.
    for (int attempt = 0; attempt <= kMaxRetries; ++attempt) {
      after.clear();
      // r carries the first failure through the attempt: the updates stop, COMMIT is skipped, and
      // the ROLLBACK's result is dropped so that r still decides whether to try again.
      r = c->Exec("BEGIN", deadline);
      for (size_t i : order) {
        if (!r.Ok()) break;
        const auto [id, delta] = deltas[i];
        r = c->RunPrepared("add_score", {Num(id), Num(std::clamp(delta, kLo, kHi))}, deadline);
        if (r.Ok() && r.Rows() == 1) after[id] = r.Int(0, 0);
      }
      if (r.Ok()) r = c->Exec("COMMIT", deadline);
      if (r.Ok()) break;
      if (c->Connected()) c->Exec("ROLLBACK", deadline);
      if (r.outcome != PgConnection::Outcome::kRetry || attempt == kMaxRetries) break;
      PauseBeforeRetry(attempt, deadline);
    }
    if (r.Ok()) {
      for (const auto& [id, delta] : deltas) {
        // An id without an account has no entry and is left out. An id given twice gets its final
        // total both times: a score of 10 with +5 and +3 yields 18 in both entries.
        auto it = after.find(id);
        if (it != after.end()) totals.emplace_back(id, it->second);
      }
    } else if (r.outcome == PgConnection::Outcome::kLost) {
      MarkDown(r.message);
      Log::ErrorAt(kComp, 0, "battle totals of {} players not saved: {}", deltas.size(), r.message);
    } else {
      Failed("battle totals not saved", r);
    }
    if (done) done(std::move(totals));
  });
}
