#include "korvo/sqlite.h"

#include <sqlite3.h>

namespace korvo::sqlite {
namespace {

constexpr int kBusyTimeoutMs = 5000;

// Adds the connection's sqlite3_errmsg to the message. A null handle gives 'no database' instead.
[[noreturn]] void fail(sqlite3* db, const char* what) {
  throw DbError(std::string(what) + ": " + (db != nullptr ? sqlite3_errmsg(db) : "no database"));
}

}  // namespace

void Statement::Finalize::operator()(sqlite3_stmt* stmt) const { sqlite3_finalize(stmt); }
void Database::Close::operator()(sqlite3* db) const { sqlite3_close_v2(db); }

bool Row::is_null(int column) const { return sqlite3_column_type(stmt_, column) == SQLITE_NULL; }
std::int64_t Row::integer(int column) const { return sqlite3_column_int64(stmt_, column); }
double Row::real(int column) const { return sqlite3_column_double(stmt_, column); }
std::string Row::text(int column) const {
  // Reads through the blob accessor and only then asks for the byte count, so embedded NUL bytes
  // are kept and the length matches the buffer read. A null pointer, as for SQL NULL, gives an
  // empty string.
  const auto* p = reinterpret_cast<const char*>(sqlite3_column_blob(stmt_, column));
  const int n = sqlite3_column_bytes(stmt_, column);
  return p == nullptr ? std::string() : std::string(p, static_cast<std::size_t>(n));
}
std::optional<std::string> Row::optional_text(int column) const {
  if (is_null(column)) return std::nullopt;
  return text(column);
}

Statement::Statement(sqlite3* db, std::string_view sql) : db_(db) {
  sqlite3_stmt* raw = nullptr;
  // The SQL's length is passed explicitly, so the string_view need not be NUL-terminated. Only the
  // first statement in it is compiled.
  if (sqlite3_prepare_v2(db, sql.data(), static_cast<int>(sql.size()), &raw, nullptr) !=
      SQLITE_OK) {
    fail(db, "prepare");
  }
  stmt_.reset(raw);
}

Statement& Statement::bind(const std::vector<Value>& values) {
  // Resetting and clearing first lets a statement be rebound and run again after an earlier step.
  sqlite3_reset(stmt_.get());
  sqlite3_clear_bindings(stmt_.get());
  // SQLite parameters are numbered from 1, and values bind in list order.
  int index = 1;
  for (const auto& value : values) {
    int rc = SQLITE_OK;
    if (const auto* i = std::get_if<std::int64_t>(&value)) {
      rc = sqlite3_bind_int64(stmt_.get(), index, *i);
    } else if (const auto* d = std::get_if<double>(&value)) {
      rc = sqlite3_bind_double(stmt_.get(), index, *d);
    } else if (const auto* s = std::get_if<std::string>(&value)) {
      // SQLITE_TRANSIENT makes SQLite copy the bytes, so the caller's values may go away before
      // stepping.
      rc = sqlite3_bind_text(stmt_.get(), index, s->data(), static_cast<int>(s->size()),
                             SQLITE_TRANSIENT);
    } else if (const auto* b = std::get_if<Blob>(&value)) {
      rc = sqlite3_bind_blob64(stmt_.get(), index, b->bytes.data(), b->bytes.size(),
                               SQLITE_TRANSIENT);
    } else {
      // Any other alternative of Value binds NULL.
      rc = sqlite3_bind_null(stmt_.get(), index);
    }
    if (rc != SQLITE_OK) fail(db_, "bind");
    ++index;
  }
  return *this;
}

bool Statement::step() {
  const int rc = sqlite3_step(stmt_.get());
  if (rc == SQLITE_ROW) return true;
  if (rc == SQLITE_DONE) return false;
  // Any result other than a row or completion throws, such as an error after the busy timeout or a
  // constraint failure.
  fail(db_, "step");
}

Database::Database(const std::filesystem::path& file, const std::vector<Migration>& migrations) {
  sqlite3* raw = nullptr;
  const int rc =
      sqlite3_open_v2(file.c_str(), &raw,
                      SQLITE_OPEN_READWRITE | SQLITE_OPEN_CREATE | SQLITE_OPEN_FULLMUTEX, nullptr);
  // Owned before rc is checked, so a handle that open returns even on failure is closed when fail
  // throws and the members unwind.
  db_.reset(raw);
  if (rc != SQLITE_OK) fail(raw, "open");
  // Waits up to 5000 ms on a locked database before a statement fails as busy.
  sqlite3_busy_timeout(raw, kBusyTimeoutMs);
  execute("PRAGMA journal_mode=WAL");
  execute("PRAGMA foreign_keys=ON");
  execute("PRAGMA synchronous=NORMAL");

  // Read once before the loop. Migrations at or below this version are skipped, and the others run
  // in list order, each together with its user_version update inside one transaction() call.
  auto version = query_one("PRAGMA user_version", {}, [](const Row& r) { return r.integer(0); });
  for (const auto& migration : migrations) {
    if (migration.version <= version.value_or(0)) continue;
    transaction([&] {
      char* message = nullptr;
      // sqlite3_exec, unlike prepare, runs every statement in the migration text.
      if (sqlite3_exec(raw, migration.sql.c_str(), nullptr, nullptr, &message) != SQLITE_OK) {
        const std::string text = message != nullptr ? message : "unknown";
        sqlite3_free(message);
        throw DbError("migration " + std::to_string(migration.version) + ": " + text);
      }
      // PRAGMA takes no bound values; the version is our own integer, not outside input.
      execute("PRAGMA user_version=" + std::to_string(migration.version));
    });
  }
}

int Database::execute(std::string_view sql, const std::vector<Value>& values) {
  auto stmt = prepare(sql);
  stmt.bind(values);
  while (stmt.step()) {
  }
  // Counts the rows changed by the most recent INSERT, UPDATE or DELETE on this connection, not
  // only by this statement.
  return sqlite3_changes(db_.get());
}

std::int64_t Database::last_insert_rowid() const { return sqlite3_last_insert_rowid(db_.get()); }

}  // namespace korvo::sqlite
