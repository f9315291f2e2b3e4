#include "postgres.h"

#include <libpq-fe.h>
#include <poll.h>

#include <array>
#include <charconv>

namespace korvo::pg {
namespace {

// Any number: migrations of every process that shares the database take this lock in turn.
constexpr std::int64_t kMigrationLock = 7444001;

DbError error_of(const PGresult* result, PGconn* conn) {
  const char* state = result != nullptr ? PQresultErrorField(result, PG_DIAG_SQLSTATE) : nullptr;
  std::string message = result != nullptr ? PQresultErrorMessage(result) : PQerrorMessage(conn);
  if (message.empty()) message = PQerrorMessage(conn);
  while (!message.empty() && (message.back() == '\n' || message.back() == ' ')) {
    message.pop_back();
  }
  return {"PostgreSQL: " + message, state != nullptr ? state : ""};
}

Result checked(PGresult* raw, PGconn* conn) {
  Result result(raw);
  const auto status = PQresultStatus(raw);
  if (status != PGRES_COMMAND_OK && status != PGRES_TUPLES_OK) throw error_of(raw, conn);
  return result;
}

void ignore_notice(void* /*unused*/, const char* /*unused*/) {}

}  // namespace

Param Param::real(double number) {
  std::array<char, 32> buffer{};
  const auto [end, ec] = std::to_chars(buffer.data(), buffer.data() + buffer.size(), number);
  return {std::string(buffer.data(), ec == std::errc() ? end : buffer.data())};
}

void Result::Clear::operator()(pg_result* result) const { PQclear(result); }

Result::Result(pg_result* result) : result_(result) {}

int Result::rows() const { return PQntuples(result_.get()); }

std::int64_t Result::affected() const {
  const std::string_view count = PQcmdTuples(result_.get());
  std::int64_t value = 0;
  std::from_chars(count.data(), count.data() + count.size(), value);
  return value;
}

bool Result::is_null(int row, int column) const {
  return PQgetisnull(result_.get(), row, column) != 0;
}

std::string Result::text(int row, int column) const {
  return {PQgetvalue(result_.get(), row, column),
          static_cast<std::size_t>(PQgetlength(result_.get(), row, column))};
}

std::optional<std::string> Result::optional_text(int row, int column) const {
  if (is_null(row, column)) return std::nullopt;
  return text(row, column);
}

std::int64_t Result::integer(int row, int column) const {
  const std::string value = text(row, column);
  std::int64_t number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size()) {
    throw DbError("PostgreSQL: not an integer: " + value, "");
  }
  return number;
}

double Result::real(int row, int column) const {
  const std::string value = text(row, column);
  double number = 0;
  const auto [end, ec] = std::from_chars(value.data(), value.data() + value.size(), number);
  if (ec != std::errc() || end != value.data() + value.size()) {
    throw DbError("PostgreSQL: not a number: " + value, "");
  }
  return number;
}

bool Result::boolean(int row, int column) const { return text(row, column) == "t"; }

void Connection::Finish::operator()(pg_conn* conn) const { PQfinish(conn); }

Connection::Connection(const std::string& url) : conn_(PQconnectdb(url.c_str())) {
  if (!conn_) throw DbError("PostgreSQL: out of memory", "");
  if (PQstatus(conn_.get()) != CONNECTION_OK) {
    throw DbError("PostgreSQL: cannot connect to " + redact_url(url) + ": " +
                      error_of(nullptr, conn_.get()).what(),
                  "");
  }
  PQsetNoticeProcessor(conn_.get(), ignore_notice, nullptr);
}

Connection::~Connection() = default;

bool Connection::healthy() const { return PQstatus(conn_.get()) == CONNECTION_OK; }

// An idle connection of this service is sent nothing (it never listens for notifications):
// anything to read is the server's farewell, or the end of the stream.
bool Connection::still_open() {
  if (!healthy()) return false;
  pollfd socket{PQsocket(conn_.get()), POLLIN, 0};
  return poll(&socket, 1, 0) == 0;
}

bool Connection::reusable() const {
  return healthy() && PQtransactionStatus(conn_.get()) == PQTRANS_IDLE;
}

Result Connection::exec(const std::string& sql, const std::vector<Param>& params, bool binary) {
  auto it = prepared_.find(sql);
  if (it == prepared_.end()) {
    const std::string name = "k" + std::to_string(prepared_.size());
    checked(PQprepare(conn_.get(), name.c_str(), sql.c_str(), 0, nullptr), conn_.get());
    it = prepared_.emplace(sql, name).first;
  }
  std::vector<const char*> values;
  std::vector<int> lengths;
  std::vector<int> formats;
  values.reserve(params.size());
  for (const auto& param : params) {
    values.push_back(param.value ? param.value->data() : nullptr);
    lengths.push_back(param.value ? static_cast<int>(param.value->size()) : 0);
    formats.push_back(param.binary ? 1 : 0);
  }
  return checked(PQexecPrepared(conn_.get(), it->second.c_str(), static_cast<int>(params.size()),
                                values.data(), lengths.data(), formats.data(), binary ? 1 : 0),
                 conn_.get());
}

void Connection::run(const std::string& sql) {
  checked(PQexec(conn_.get(), sql.c_str()), conn_.get());
}

void Connection::migrate(const std::vector<Migration>& migrations) {
  transaction(*this, "", [&] {
    exec("SELECT pg_advisory_xact_lock($1)", {kMigrationLock});
    run("CREATE TABLE IF NOT EXISTS schema_migrations (version INTEGER PRIMARY KEY)");
    const auto current =
        exec("SELECT coalesce(max(version), 0) FROM schema_migrations").integer(0, 0);
    for (const auto& migration : migrations) {
      if (migration.version <= current) continue;
      run(migration.sql);
      exec("INSERT INTO schema_migrations (version) VALUES ($1)",
           {std::int64_t{migration.version}});
    }
  });
}

std::string redact_url(std::string_view url) {
  std::string out(url);
  // postgres://user:password@host/…: the part of the user info after its colon.
  if (const auto scheme = out.find("://"); scheme != std::string::npos) {
    const auto start = scheme + 3;
    const auto end = out.find_first_of("/?", start);
    const auto at = out.rfind('@', end == std::string::npos ? std::string::npos : end);
    if (at != std::string::npos && at >= start) {
      const auto colon = out.find(':', start);
      if (colon != std::string::npos && colon < at) out.replace(colon + 1, at - colon - 1, "***");
    }
  }
  // password=… as a query parameter or in a key=value connection string.
  for (std::size_t from = 0;;) {
    const auto key = out.find("password=", from);
    if (key == std::string::npos) break;
    const auto start = key + 9;
    const auto end = out.find_first_of("& ", start);
    out.replace(start, (end == std::string::npos ? out.size() : end) - start, "***");
    from = start + 3;
  }
  return out;
}

}  // namespace korvo::pg
