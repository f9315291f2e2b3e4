// A thin RAII layer over libpq: one connection, statements with parameters only (prepared
// once per connection and kept), transactions, and numbered migrations applied at open.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

struct pg_conn;
struct pg_result;

namespace korvo::pg {

// A failure reported by the server or by libpq; `sqlstate` is empty when the server did not
// answer (a lost connection).
class DbError : public std::runtime_error {
 public:
  DbError(const std::string& message, std::string sqlstate)
      : std::runtime_error(message), sqlstate_(std::move(sqlstate)) {}
  [[nodiscard]] const std::string& sqlstate() const { return sqlstate_; }

 private:
  std::string sqlstate_;
};

// One parameter: text (nullopt is SQL NULL), or raw bytes for a bytea column.
struct Param {
  Param(std::string text) : value(std::move(text)) {}    // NOLINT(google-explicit-constructor)
  Param(const char* text) : value(std::string(text)) {}  // NOLINT(google-explicit-constructor)
  Param(std::int64_t number) : value(std::to_string(number)) {}       // NOLINT
  Param(std::optional<std::string> text) : value(std::move(text)) {}  // NOLINT
  static Param boolean(bool flag) { return {flag ? "true" : "false"}; }
  static Param real(double number);
  static Param bytes(std::string raw) {
    Param param(std::move(raw));
    param.binary = true;
    return param;
  }
  std::optional<std::string> value;
  bool binary = false;
};

class Result {
 public:
  explicit Result(pg_result* result);
  [[nodiscard]] int rows() const;
  // Rows changed by an INSERT, UPDATE or DELETE.
  [[nodiscard]] std::int64_t affected() const;
  [[nodiscard]] bool is_null(int row, int column) const;
  // Text columns (or, in a binary result, the raw bytes of text and bytea columns).
  [[nodiscard]] std::string text(int row, int column) const;
  [[nodiscard]] std::optional<std::string> optional_text(int row, int column) const;
  [[nodiscard]] std::int64_t integer(int row, int column) const;
  [[nodiscard]] double real(int row, int column) const;
  [[nodiscard]] bool boolean(int row, int column) const;

 private:
  struct Clear {
    void operator()(pg_result* result) const;
  };
  std::unique_ptr<pg_result, Clear> result_;
};

// One migration: version N runs once, in order, inside the transaction that records it.
struct Migration {
  int version;
  std::string sql;
};

class Connection {
 public:
  // Connects with a libpq connection string or postgres:// URL. Errors never carry the
  // password.
  explicit Connection(const std::string& url);
  ~Connection();
  Connection(const Connection&) = delete;
  Connection& operator=(const Connection&) = delete;

  // Runs a statement with parameters; `binary` asks for every column in binary form.
  Result exec(const std::string& sql, const std::vector<Param>& params = {}, bool binary = false);
  // Runs SQL without parameters (several statements allowed).
  void run(const std::string& sql);
  // False once the connection is lost; such a connection is dropped, not reused.
  [[nodiscard]] bool healthy() const;
  // Connected and outside any transaction: fit to hand to the next request.
  [[nodiscard]] bool reusable() const;
  // False when the server closed the connection while it sat idle (a restart, an
  // administrator's kill); reads what has arrived without waiting.
  bool still_open();

  // Applies the migrations newer than the recorded ones, one process at a time.
  void migrate(const std::vector<Migration>& migrations);

 private:
  struct Finish {
    void operator()(pg_conn* conn) const;
  };
  std::unique_ptr<pg_conn, Finish> conn_;
  std::unordered_map<std::string, std::string> prepared_;
};

// `url` with any password replaced by "***", fit for logs and error messages.
std::string redact_url(std::string_view url);

// Runs `body` between BEGIN (with `mode`, e.g. "ISOLATION LEVEL REPEATABLE READ READ ONLY")
// and COMMIT; rolls back when it throws.
template <typename Body>
auto transaction(Connection& db, const std::string& mode, Body body) -> decltype(body()) {
  db.run(mode.empty() ? "BEGIN" : "BEGIN " + mode);
  try {
    if constexpr (std::is_void_v<decltype(body())>) {
      body();
      db.run("COMMIT");
    } else {
      auto result = body();
      db.run("COMMIT");
      return result;
    }
  } catch (...) {
    if (db.healthy()) {
      try {
        db.run("ROLLBACK");
      } catch (const DbError&) {  // the first failure is the one worth reporting
      }
    }
    throw;
  }
}

}  // namespace korvo::pg
