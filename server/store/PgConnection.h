#pragma once
// One libpq connection used with deadlines: connecting, sending and waiting for the answer all
// poll the socket until a given moment, so no call blocks longer than its caller allows (a
// database that stops answering costs one deadline, never a hang). Parameters and results are
// text. Only the owner's thread uses it.
#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

struct pg_conn;
struct pg_result;

class PgConnection {
 public:
  using Clock = std::chrono::steady_clock;

  enum class Outcome {
    kOk,
    kFailed,  // the statement failed; the connection is fine
    kRetry,   // a serialization failure or deadlock (SQLSTATE class 40): run the transaction again
    kLost,    // the connection broke or the deadline passed; it is closed
  };

  struct Result {
    Outcome outcome = Outcome::kLost;
    std::string sqlState;
    std::string message;
    std::shared_ptr<pg_result> rows;

    bool Ok() const { return outcome == Outcome::kOk; }
    int Rows() const;
    // The value at (row, col) as text; empty for NULL.
    std::string Text(int row, int col) const;
    int64_t Int(int row, int col) const;
    bool IsNull(int row, int col) const;
  };

  PgConnection() = default;
  ~PgConnection() { Close(); }
  PgConnection(const PgConnection&) = delete;
  PgConnection& operator=(const PgConnection&) = delete;

  // `dsn`: a libpq connection string or URI; `password`, when not empty, overrides one in it.
  // False with `error` set (libpq's words; they never hold the password).
  bool Connect(const std::string& dsn, const std::string& password, Clock::time_point deadline, std::string& error);
  bool Connected() const { return conn_ != nullptr; }
  // Whether an idle connection is still usable, without a round trip: a server that went away
  // left an end of stream on the socket. A dead connection is closed.
  bool Healthy();
  void Close();

  // A statement without parameters (transaction control, schema changes).
  Result Exec(const std::string& sql, Clock::time_point deadline);
  Result Prepare(const std::string& name, const std::string& sql, Clock::time_point deadline);
  // A parameter without a value is NULL.
  Result RunPrepared(const std::string& name, const std::vector<std::optional<std::string>>& params,
                     Clock::time_point deadline);

  // The server process serving this connection (tests stop it to simulate a hang).
  int BackendPid() const;

  // The DSN for a log line: host, port, database and user only; never a password.
  static std::string Describe(const std::string& dsn);

 private:
  // Flushes what was sent and waits for every result of it; the last one counts.
  Result Await(Clock::time_point deadline);
  Result Lost(std::string message);

  pg_conn* conn_ = nullptr;
};
