// A thin RAII layer over SQLite: WAL mode, a busy timeout, statements with bound values
// only, transactions and numbered migrations applied at open.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <type_traits>
#include <utility>
#include <variant>
#include <vector>

struct sqlite3;
struct sqlite3_stmt;

namespace korvo::sqlite {

struct DbError : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct Null {};
// Bytes stored as a BLOB; a plain std::string is bound as TEXT.
struct Blob {
  std::string bytes;
};
using Value = std::variant<Null, std::int64_t, double, std::string, Blob>;

class Statement;

class Row {
 public:
  explicit Row(sqlite3_stmt* stmt) : stmt_(stmt) {}
  [[nodiscard]] bool is_null(int column) const;
  [[nodiscard]] std::int64_t integer(int column) const;
  [[nodiscard]] double real(int column) const;
  [[nodiscard]] std::string text(int column) const;
  [[nodiscard]] std::optional<std::string> optional_text(int column) const;

 private:
  sqlite3_stmt* stmt_;
};

class Statement {
 public:
  Statement(sqlite3* db, std::string_view sql);
  Statement(Statement&&) noexcept = default;
  Statement& operator=(Statement&&) noexcept = default;

  // Binds values to ?1, ?2… in order; resets the statement first.
  Statement& bind(const std::vector<Value>& values);
  // Advances; false when done.
  bool step();
  [[nodiscard]] Row row() const { return Row(stmt_.get()); }

 private:
  struct Finalize {
    void operator()(sqlite3_stmt* stmt) const;
  };
  std::unique_ptr<sqlite3_stmt, Finalize> stmt_;
  sqlite3* db_;
};

// One migration: version N runs once, in order, inside a transaction.
struct Migration {
  int version;
  std::string sql;
};

class Database {
 public:
  // Opens (creating) the file, sets WAL and a busy timeout, then applies the migrations
  // newer than the stored user_version.
  Database(const std::filesystem::path& file, const std::vector<Migration>& migrations);

  [[nodiscard]] Statement prepare(std::string_view sql) const { return {db_.get(), sql}; }
  // Runs one statement with bound values; returns the rows changed.
  int execute(std::string_view sql, const std::vector<Value>& values = {});
  // First row of a query, handed to `read`; nullopt when there is none.
  template <typename Read>
  auto query_one(std::string_view sql, const std::vector<Value>& values, Read read)
      -> std::optional<decltype(read(std::declval<const Row&>()))> {
    auto stmt = prepare(sql);
    stmt.bind(values);
    if (!stmt.step()) return std::nullopt;
    return read(stmt.row());
  }
  [[nodiscard]] std::int64_t last_insert_rowid() const;

  // Runs `body` inside BEGIN IMMEDIATE … COMMIT; rolls back when it throws.
  template <typename Body>
  auto transaction(Body body) -> decltype(body()) {
    execute("BEGIN IMMEDIATE");
    try {
      if constexpr (std::is_void_v<decltype(body())>) {
        body();
        execute("COMMIT");
      } else {
        auto result = body();
        execute("COMMIT");
        return result;
      }
    } catch (...) {
      execute("ROLLBACK");
      throw;
    }
  }

 private:
  struct Close {
    void operator()(sqlite3* db) const;
  };
  std::unique_ptr<sqlite3, Close> db_;
};

}  // namespace korvo::sqlite
