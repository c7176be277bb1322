/*
 * Wraps libpq's nonblocking interface so that connecting and running a statement are bounded by
 * the caller's deadline. Exec, Prepare and RunPrepared only send; Await then flushes, waits
 * through WaitSocket, collects the results and sorts a failure by its SQLSTATE. A kLost result
 * leaves the connection closed, so the owner has to call Connect again and prepare its statements
 * anew. Nothing here takes a lock: one thread at a time may use a connection.
 */
#include "server/store/PgConnection.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include <libpq-fe.h>
#include <poll.h>

namespace {

// Waits until the socket is readable (or writable) or the deadline passes.
bool WaitSocket(int fd, bool forWrite, PgConnection::Clock::time_point deadline) {
  for (;;) {
    // Worked out afresh each round, so an interrupted poll or a 60 s slice does not extend the
    // wait. Less than 1 ms rounds down to 0 and counts as passed.
    auto left = std::chrono::duration_cast<std::chrono::milliseconds>(deadline - PgConnection::Clock::now()).count();
    if (left <= 0) return false;
    pollfd p{fd, static_cast<short>(forWrite ? POLLOUT : POLLIN), 0};
    int n = ::poll(&p, 1, static_cast<int>(left > 60000 ? 60000 : left));
    // An error or hang-up on the socket also ends up here; the libpq call that follows reports it.
    if (n > 0) return true;
    if (n < 0 && errno != EINTR) return false;
  }
}

// libpq's message as one log line.
std::string Trimmed(const char* s) {
  std::string out = s ? s : "";
  while (!out.empty() && (out.back() == '\n' || out.back() == ' ')) out.pop_back();
  // Line breaks and tabs count as spaces, and a run of them shrinks to one: "a", newline, tab, "b"
  // becomes "a b".
  std::string line;
  for (char c : out) {
    if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    if (c != ' ' || line.empty() || line.back() != ' ') line += c;
  }
  return line;
}

}  // namespace

int PgConnection::Result::Rows() const { return rows ? PQntuples(rows.get()) : 0; }

std::string PgConnection::Result::Text(int row, int col) const {
  if (!rows || PQgetisnull(rows.get(), row, col)) return {};
  return std::string(PQgetvalue(rows.get(), row, col), static_cast<size_t>(PQgetlength(rows.get(), row, col)));
}

int64_t PgConnection::Result::Int(int row, int col) const {
  if (!rows || PQgetisnull(rows.get(), row, col)) return 0;
  return std::strtoll(PQgetvalue(rows.get(), row, col), nullptr, 10);
}

bool PgConnection::Result::IsNull(int row, int col) const { return !rows || PQgetisnull(rows.get(), row, col); }

bool PgConnection::Connect(const std::string& dsn, const std::string& password, Clock::time_point deadline,
                           std::string& error) {
  Close();
  // Later keywords override earlier ones: the DSN may name the application, the password
  // given apart from it wins over one inside it.
  std::vector<const char*> keys{"application_name", "dbname"};
  std::vector<const char*> values{"boxparty-server", dsn.c_str()};
  if (!password.empty()) {
    keys.push_back("password");
    values.push_back(password.c_str());
  }
  keys.push_back(nullptr);
  values.push_back(nullptr);
  // The final 1 makes libpq expand dbname as a whole connection string or URI instead of a plain
  // database name.
  conn_ = PQconnectStartParams(keys.data(), values.data(), 1);
  if (!conn_) {
    error = "out of memory";
    return false;
  }
  if (PQstatus(conn_) == CONNECTION_BAD) {
    error = Trimmed(PQerrorMessage(conn_));
    Close();
    return false;
  }
  // libpq asks callers to begin as if the last poll had said writing. The socket is fetched again
  // each round, since libpq may change it while it tries further addresses.
  PostgresPollingStatusType st = PGRES_POLLING_WRITING;
  for (;;) {
    if (st == PGRES_POLLING_OK) break;
    if (st == PGRES_POLLING_FAILED) {
      error = Trimmed(PQerrorMessage(conn_));
      Close();
      return false;
    }
    if (!WaitSocket(PQsocket(conn_), st == PGRES_POLLING_WRITING, deadline)) {
      error = "no answer in time";
      Close();
      return false;
    }
    st = PQconnectPoll(conn_);
  }
  // From here on a send may leave data in libpq's buffer rather than block, which is why Await
  // flushes first.
  PQsetnonblocking(conn_, 1);
  // The server's notices (a shutdown's farewell among them) are not for the program's output.
  PQsetNoticeProcessor(
      conn_, [](void*, const char*) {}, nullptr);
  return true;
}

bool PgConnection::Healthy() {
  if (!conn_) return false;
  // Whatever waits is read and parsed (a farewell notice comes before the end of stream).
  for (int i = 0; i < 8 && PQstatus(conn_) == CONNECTION_OK; ++i) {
    pollfd p{PQsocket(conn_), POLLIN, 0};
    // Nothing waiting ends the check without a round trip, so an idle connection counts as healthy
    // until its socket shows otherwise. At end of stream PQconsumeInput fails and the status
    // tested below turns bad.
    if (::poll(&p, 1, 0) <= 0) break;
    if (!PQconsumeInput(conn_)) break;
    PQisBusy(conn_);
    while (PGnotify* n = PQnotifies(conn_)) PQfreemem(n);
  }
  if (PQstatus(conn_) != CONNECTION_OK) {
    Close();
    return false;
  }
  return true;
}

void PgConnection::Close() {
  if (conn_) PQfinish(conn_);
  conn_ = nullptr;
}

// Closing is part of giving up on a statement: after a timeout its late answer could otherwise be
// taken for the next one's. The message has to be a copy by now, as Close frees libpq's own text.
PgConnection::Result PgConnection::Lost(std::string message) {
  Close();
  Result r;
  r.outcome = Outcome::kLost;
  r.message = std::move(message);
  return r;
}

PgConnection::Result PgConnection::Await(Clock::time_point deadline) {
  for (;;) {
    int f = PQflush(conn_);
    if (f == 0) break;
    if (f < 0 || !WaitSocket(PQsocket(conn_), true, deadline))
      return Lost("cannot send: " + Trimmed(PQerrorMessage(conn_)));
  }
  Result out;
  out.outcome = Outcome::kOk;
  bool any = false;
  for (;;) {
    while (PQisBusy(conn_)) {
      if (!WaitSocket(PQsocket(conn_), false, deadline)) return Lost("no answer in time");
      if (!PQconsumeInput(conn_)) return Lost(Trimmed(PQerrorMessage(conn_)));
    }
    // Read until PQgetResult returns null, even after an error; libpq refuses a new command before
    // that.
    PGresult* res = PQgetResult(conn_);
    if (!res) break;
    any = true;
    std::shared_ptr<pg_result> held(res, PQclear);
    ExecStatusType st = PQresultStatus(res);
    if (st == PGRES_COMMAND_OK || st == PGRES_TUPLES_OK) {
      if (out.outcome == Outcome::kOk) out.rows = std::move(held);
      continue;
    }
    if (out.outcome != Outcome::kOk) continue;  // the first error counts
    const char* state = PQresultErrorField(res, PG_DIAG_SQLSTATE);
    out.sqlState = state ? state : "";
    // The primary line only: the detail lines may quote the values of a row.
    out.message = Trimmed(PQresultErrorField(res, PG_DIAG_MESSAGE_PRIMARY));
    out.rows.reset();
    // 40001, a serialization failure, becomes kRetry; 57P01, a shutdown by the administrator,
    // kLost; 23505, a duplicate key, kFailed. 57014, a cancelled statement, does not match 57P and
    // is kFailed too.
    if (out.sqlState.rfind("40", 0) == 0) out.outcome = Outcome::kRetry;
    else if (out.sqlState.rfind("08", 0) == 0 || out.sqlState.rfind("57P", 0) == 0) out.outcome = Outcome::kLost;
    else out.outcome = Outcome::kFailed;
  }
  if (!any || PQstatus(conn_) == CONNECTION_BAD) {
    std::string why = out.message.empty() ? Trimmed(PQerrorMessage(conn_)) : out.message;
    return Lost(why.empty() ? "the connection closed" : why);
  }
  if (out.outcome == Outcome::kLost) {
    Close();
  }
  return out;
}

PgConnection::Result PgConnection::Exec(const std::string& sql, Clock::time_point deadline) {
  if (!conn_) return Lost("not connected");
  if (!PQsendQuery(conn_, sql.c_str())) return Lost(Trimmed(PQerrorMessage(conn_)));
  return Await(deadline);
}

PgConnection::Result PgConnection::Prepare(const std::string& name, const std::string& sql,
                                           Clock::time_point deadline) {
  if (!conn_) return Lost("not connected");
  if (!PQsendPrepare(conn_, name.c_str(), sql.c_str(), 0, nullptr)) return Lost(Trimmed(PQerrorMessage(conn_)));
  return Await(deadline);
}

PgConnection::Result PgConnection::RunPrepared(const std::string& name,
                                               const std::vector<std::optional<std::string>>& params,
                                               Clock::time_point deadline) {
  if (!conn_) return Lost("not connected");
  std::vector<const char*> values;
  std::vector<int> lengths;
  for (const auto& p : params) {
    // A null pointer is sent as SQL NULL, unlike an empty string. With no format array the values
    // go as text, which libpq reads up to the terminating zero that data() guarantees.
    values.push_back(p ? p->data() : nullptr);
    lengths.push_back(p ? static_cast<int>(p->size()) : 0);
  }
  if (!PQsendQueryPrepared(conn_, name.c_str(), static_cast<int>(params.size()), values.data(), lengths.data(), nullptr,
                           0))
    return Lost(Trimmed(PQerrorMessage(conn_)));
  return Await(deadline);
}

int PgConnection::BackendPid() const { return conn_ ? PQbackendPID(conn_) : 0; }

std::string PgConnection::Describe(const std::string& dsn) {
  char* err = nullptr;
  PQconninfoOption* opts = PQconninfoParse(dsn.c_str(), &err);
  if (!opts) {
    if (err) PQfreemem(err);
    return "(a connection string libpq cannot read)";
  }
  std::string out;
  // Only the five keywords named here are printed, so a password keyword is left out. They appear
  // in the order of libpq's option table, not as written.
  for (PQconninfoOption* o = opts; o->keyword; ++o) {
    if (!o->val || !*o->val) continue;
    for (const char* k : {"host", "hostaddr", "port", "dbname", "user"}) {
      if (std::strcmp(o->keyword, k) == 0) out += (out.empty() ? "" : " ") + std::string(k) + "=" + o->val;
    }
  }
  PQconninfoFree(opts);
  return out.empty() ? "(libpq's defaults)" : out;
}
