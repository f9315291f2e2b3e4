#include "sqlite_store.h"

#include <cmath>
#include <regex>
#include <set>
#include <unordered_map>

#include "korvo/crypto.h"
#include "korvo/sqlite.h"
#include "text.h"

namespace korvo::note {
namespace {

using sqlite::Null;
using sqlite::Row;
using sqlite::Value;

constexpr std::size_t kMaxVersionsPerNote = 200;
constexpr std::size_t kMaxNameLength = 255;

const std::vector<sqlite::Migration>& migrations() {
  static const std::vector<sqlite::Migration> list = {
      {1, R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
CREATE TABLE clock (id INTEGER PRIMARY KEY CHECK (id = 1), seq INTEGER NOT NULL);
INSERT INTO clock (id, seq) VALUES (1, 0);
CREATE TABLE notebooks (
  id TEXT PRIMARY KEY, account TEXT NOT NULL, name TEXT NOT NULL, parent_id TEXT,
  sort_order REAL NOT NULL, updated_at TEXT NOT NULL, is_deleted INTEGER NOT NULL,
  seq INTEGER NOT NULL);
CREATE INDEX notebooks_by_account ON notebooks (account, seq);
CREATE INDEX notebooks_by_parent ON notebooks (account, parent_id);
CREATE TABLE notes (
  id TEXT PRIMARY KEY, account TEXT NOT NULL, notebook_id TEXT, title TEXT NOT NULL,
  title_manual INTEGER NOT NULL, format TEXT NOT NULL, content TEXT NOT NULL,
  tag_ids TEXT NOT NULL, updated_at TEXT NOT NULL, is_deleted INTEGER NOT NULL,
  purged INTEGER NOT NULL, commit_id TEXT NOT NULL, seq INTEGER NOT NULL);
CREATE INDEX notes_by_account ON notes (account, seq);
CREATE INDEX notes_by_notebook ON notes (account, notebook_id);
CREATE TABLE versions (
  id TEXT PRIMARY KEY, note_id TEXT NOT NULL, account TEXT NOT NULL, title TEXT NOT NULL,
  content TEXT NOT NULL, created_at TEXT NOT NULL);
CREATE INDEX versions_by_note ON versions (note_id);
CREATE TABLE tags (
  id TEXT PRIMARY KEY, account TEXT NOT NULL, name TEXT NOT NULL, updated_at TEXT NOT NULL,
  is_deleted INTEGER NOT NULL, seq INTEGER NOT NULL);
CREATE INDEX tags_by_account ON tags (account, seq);
CREATE TABLE uploads (
  account TEXT NOT NULL, name TEXT NOT NULL, content_type TEXT NOT NULL, data BLOB NOT NULL,
  created_at TEXT NOT NULL, PRIMARY KEY (account, name));
)sql"},
  };
  return list;
}

constexpr const char* kNoteColumns =
    "id, notebook_id, title, title_manual, format, content, tag_ids, updated_at, is_deleted, "
    "commit_id, purged";
constexpr const char* kNotebookColumns = "id, name, parent_id, sort_order, updated_at, is_deleted";
constexpr const char* kTagColumns = "id, name, updated_at, is_deleted";
constexpr const char* kVersionColumns = "id, note_id, title, content, created_at";

}  // namespace

// One connection with its prepared statements kept for reuse: an edit runs about ten
// statements, and preparing them anew each time cost more than running them. Every use
// resets its statement at the end, so none holds a read snapshot open between requests.
class SqliteConnection {
 public:
  explicit SqliteConnection(const std::filesystem::path& file) : db_(file, migrations()) {}

  void execute(const std::string& sql, const std::vector<Value>& values = {}) {
    const Use use(statement(sql), values);
    while (use.stmt.step()) {
    }
  }

  template <typename Read>
  auto query_one(const std::string& sql, const std::vector<Value>& values, Read read)
      -> std::optional<decltype(read(std::declval<const Row&>()))> {
    const Use use(statement(sql), values);
    if (!use.stmt.step()) return std::nullopt;
    return read(use.stmt.row());
  }

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() {
    return *query_one("SELECT changes()", {}, [](const Row& row) { return row.integer(0); });
  }

  template <typename Body>
  auto transaction(Body body) {
    return db_.transaction(body);
  }

  struct Use {
    Use(sqlite::Statement& statement, const std::vector<Value>& values) : stmt(statement) {
      stmt.bind(values);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use() { stmt.bind({}); }
    sqlite::Statement& stmt;
  };

  sqlite::Statement& statement(const std::string& sql) {
    auto it = statements_.find(sql);
    if (it == statements_.end()) it = statements_.emplace(sql, db_.prepare(sql)).first;
    return it->second;
  }

 private:
  sqlite::Database db_;
  std::unordered_map<std::string, sqlite::Statement> statements_;
};

namespace {

using Connection = SqliteConnection;

Note read_note(const Row& row) {
  Note note;
  note.id = row.text(0);
  note.notebook_id = row.optional_text(1);
  note.title = row.text(2);
  note.title_manual = row.integer(3) != 0;
  note.format = row.text(4);
  note.content = row.text(5);
  note.tag_ids = nlohmann::json::parse(row.text(6)).get<std::vector<std::string>>();
  note.updated_at = row.text(7);
  note.is_deleted = row.integer(8) != 0;
  note.commit_id = row.text(9);
  note.purged = row.integer(10) != 0;
  return note;
}

Notebook read_notebook(const Row& row) {
  return Notebook{row.text(0), row.text(1), row.optional_text(2),
                  row.real(3), row.text(4), row.integer(5) != 0};
}

Tag read_tag(const Row& row) {
  return Tag{row.text(0), row.text(1), row.text(2), row.integer(3) != 0};
}

Version read_version(const Row& row) {
  return Version{row.text(0), row.text(1), row.text(2), row.text(3), row.text(4)};
}

Value optional_value(const std::optional<std::string>& value) {
  return value ? Value(*value) : Value(Null{});
}

template <typename T, typename Read>
std::vector<T> query_all(Connection& db, const std::string& sql, const std::vector<Value>& values,
                         Read read) {
  const Connection::Use use(db.statement(sql), values);
  std::vector<T> out;
  while (use.stmt.step()) out.push_back(read(use.stmt.row()));
  return out;
}

bool is_blank(std::string_view text) {
  return text.find_first_not_of(" \t\r\n\f\v") == std::string_view::npos;
}

std::string checked_name(const std::string& name, const char* what) {
  const auto start = name.find_first_not_of(" \t\r\n");
  if (start == std::string::npos) {
    throw StoreError(StoreError::Kind::invalid, std::string(what) + " name is required.");
  }
  const auto end = name.find_last_not_of(" \t\r\n");
  auto trimmed = name.substr(start, end - start + 1);
  if (utf16_length(trimmed) > kMaxNameLength) {
    throw StoreError(StoreError::Kind::invalid, std::string(what) + " name is too long.");
  }
  return trimmed;
}

void check_format(const std::string& format) {
  if (format != "txt" && format != "md") {
    throw StoreError(StoreError::Kind::invalid, R"(Format must be "txt" or "md".)");
  }
}

StoreError note_not_found() { return {StoreError::Kind::not_found, "Note not found."}; }
StoreError notebook_not_found() { return {StoreError::Kind::not_found, "Notebook not found."}; }

std::optional<Note> find_note(Connection& db, const std::string& account, const std::string& id) {
  return db.query_one(std::string("SELECT ") + kNoteColumns +
                          " FROM notes WHERE id = ?1 AND account = ?2 AND purged = 0",
                      {id, account}, read_note);
}

Note require_note(Connection& db, const std::string& account, const std::string& id) {
  auto note = find_note(db, account, id);
  if (!note) throw note_not_found();
  return std::move(*note);
}

std::optional<Notebook> find_live_notebook(Connection& db, const std::string& account,
                                           const std::string& id) {
  return db.query_one(std::string("SELECT ") + kNotebookColumns +
                          " FROM notebooks WHERE id = ?1 AND account = ?2 AND is_deleted = 0",
                      {id, account}, read_notebook);
}

// Stores every field of `note` with a fresh revision and the given sequence.
void save_note(Connection& db, const std::string& account, Note& note, std::int64_t seq,
               bool insert) {
  note.commit_id = new_uuid();
  note.updated_at = now_iso();
  const std::vector<Value> values = {note.id,
                                     account,
                                     optional_value(note.notebook_id),
                                     note.title,
                                     std::int64_t{note.title_manual},
                                     note.format,
                                     note.content,
                                     nlohmann::json(note.tag_ids).dump(),
                                     note.updated_at,
                                     std::int64_t{note.is_deleted},
                                     std::int64_t{note.purged},
                                     note.commit_id,
                                     seq};
  if (insert) {
    db.execute(
        "INSERT INTO notes (id, account, notebook_id, title, title_manual, format, content, "
        "tag_ids, updated_at, is_deleted, purged, commit_id, seq) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
        values);
  } else {
    db.execute(
        "UPDATE notes SET notebook_id = ?3, title = ?4, title_manual = ?5, format = ?6, "
        "content = ?7, tag_ids = ?8, updated_at = ?9, is_deleted = ?10, purged = ?11, "
        "commit_id = ?12, seq = ?13 WHERE id = ?1 AND account = ?2",
        values);
  }
}

void keep_version(Connection& db, const std::string& account, const Note& note) {
  db.execute(
      "INSERT INTO versions (id, note_id, account, title, content, created_at) "
      "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
      {new_uuid(), note.id, account, note.title, note.content, now_iso()});
  db.execute(
      "DELETE FROM versions WHERE note_id = ?1 AND rowid NOT IN "
      "(SELECT rowid FROM versions WHERE note_id = ?1 ORDER BY rowid DESC LIMIT ?2)",
      {note.id, static_cast<std::int64_t>(kMaxVersionsPerNote)});
}

// The notebook and every notebook below it.
std::vector<std::string> subtree(Connection& db, const std::string& account,
                                 const std::string& root) {
  std::vector<std::string> ids = {root};
  for (std::size_t i = 0; i < ids.size(); ++i) {
    auto children = query_all<std::string>(
        db, "SELECT id FROM notebooks WHERE account = ?1 AND parent_id = ?2 AND is_deleted = 0",
        {account, ids[i]}, [](const Row& row) { return row.text(0); });
    ids.insert(ids.end(), children.begin(), children.end());
  }
  return ids;
}

std::optional<std::int64_t> parse_cursor_seq(const std::string& cursor,
                                             const std::string& instance) {
  const auto dot = cursor.find('.');
  if (dot == std::string::npos || dot == 0 || dot + 1 == cursor.size() || cursor.size() > 64) {
    throw StoreError(StoreError::Kind::invalid, "Invalid sync cursor.");
  }
  const auto digits = cursor.substr(dot + 1);
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 18) {
    throw StoreError(StoreError::Kind::invalid, "Invalid sync cursor.");
  }
  if (cursor.substr(0, dot) != instance) return std::nullopt;
  return std::stoll(digits);
}

}  // namespace

class SqliteStore::Reader {
 public:
  Reader(SqliteStore& store, std::unique_ptr<Connection> db) : store_(store), db_(std::move(db)) {}
  Reader(const Reader&) = delete;
  Reader& operator=(const Reader&) = delete;
  ~Reader() {
    {
      const std::lock_guard lock(store_.pool_mutex_);
      store_.pool_.push_back(std::move(db_));
    }
    store_.pool_cv_.notify_one();
  }
  Connection& db() { return *db_; }

 private:
  SqliteStore& store_;
  std::unique_ptr<Connection> db_;
};

SqliteStore::SqliteStore(const std::filesystem::path& file, std::size_t readers) {
  writer_ = std::make_unique<Connection>(file);
  instance_ = writer_
                  ->query_one("SELECT value FROM meta WHERE key = 'instance'", {},
                              [](const Row& row) { return row.text(0); })
                  .value_or("");
  if (instance_.empty()) {
    instance_ = new_uuid().substr(0, 8);
    writer_->execute("INSERT INTO meta (key, value) VALUES ('instance', ?1)", {instance_});
  }
  for (std::size_t i = 0; i < std::max<std::size_t>(1, readers); ++i) {
    pool_.push_back(std::make_unique<Connection>(file));
  }
}

SqliteStore::~SqliteStore() = default;

SqliteStore::Reader SqliteStore::read() {
  std::unique_lock lock(pool_mutex_);
  pool_cv_.wait(lock, [this] { return !pool_.empty(); });
  auto db = std::move(pool_.back());
  pool_.pop_back();
  return {*this, std::move(db)};
}

template <typename Body>
auto SqliteStore::write(Body body) {
  const std::lock_guard lock(write_mutex_);
  return writer_->transaction([&] {
    writer_->execute("UPDATE clock SET seq = seq + 1 WHERE id = 1");
    const auto seq = *writer_->query_one("SELECT seq FROM clock WHERE id = 1", {},
                                         [](const Row& row) { return row.integer(0); });
    return body(*writer_, seq);
  });
}

// --- notebooks

std::vector<Notebook> SqliteStore::list_notebooks(const std::string& account) {
  auto reader = read();
  return query_all<Notebook>(reader.db(),
                             std::string("SELECT ") + kNotebookColumns +
                                 " FROM notebooks WHERE account = ?1 AND is_deleted = 0 "
                                 "ORDER BY sort_order, name",
                             {account}, read_notebook);
}

Notebook SqliteStore::create_notebook(const std::string& account, const std::string& name,
                                      const std::optional<std::string>& parent_id) {
  const auto clean = checked_name(name, "Notebook");
  return write([&](Connection& db, std::int64_t seq) {
    if (parent_id && !find_live_notebook(db, account, *parent_id)) {
      throw StoreError(StoreError::Kind::invalid, "Parent notebook not found.");
    }
    Notebook notebook{new_uuid(), clean, parent_id, 0, now_iso(), false};
    db.execute(
        "INSERT INTO notebooks (id, account, name, parent_id, sort_order, updated_at, "
        "is_deleted, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7)",
        {notebook.id, account, notebook.name, optional_value(parent_id), notebook.sort_order,
         notebook.updated_at, seq});
    return notebook;
  });
}

Notebook SqliteStore::update_notebook(const std::string& account, const std::string& id,
                                      const std::string& name, double sort_order,
                                      const std::optional<std::string>& parent_id) {
  const auto clean = checked_name(name, "Notebook");
  if (!std::isfinite(sort_order)) {
    throw StoreError(StoreError::Kind::invalid, "sortOrder must be a number.");
  }
  return write([&](Connection& db, std::int64_t seq) {
    auto notebook = find_live_notebook(db, account, id);
    if (!notebook) throw notebook_not_found();
    if (parent_id) {
      if (!find_live_notebook(db, account, *parent_id)) {
        throw StoreError(StoreError::Kind::invalid, "Parent notebook not found.");
      }
      // Walk up from the new parent: meeting this notebook means it would contain itself.
      std::optional<std::string> cursor = parent_id;
      std::set<std::string> seen;
      while (cursor && seen.insert(*cursor).second) {
        if (*cursor == id) {
          throw StoreError(StoreError::Kind::invalid,
                           "A notebook cannot be moved into itself or its subfolders.");
        }
        cursor =
            db.query_one("SELECT parent_id FROM notebooks WHERE id = ?1 AND account = ?2",
                         {*cursor, account}, [](const Row& row) { return row.optional_text(0); })
                .value_or(std::nullopt);
      }
    }
    notebook->name = clean;
    notebook->sort_order = sort_order;
    notebook->parent_id = parent_id;
    notebook->updated_at = now_iso();
    db.execute(
        "UPDATE notebooks SET name = ?3, sort_order = ?4, parent_id = ?5, updated_at = ?6, "
        "seq = ?7 WHERE id = ?1 AND account = ?2",
        {id, account, notebook->name, sort_order, optional_value(parent_id), notebook->updated_at,
         seq});
    return *notebook;
  });
}

void SqliteStore::delete_notebook(const std::string& account, const std::string& id) {
  write([&](Connection& db, std::int64_t seq) {
    const auto deleted =
        db.query_one("SELECT is_deleted FROM notebooks WHERE id = ?1 AND account = ?2",
                     {id, account}, [](const Row& row) { return row.integer(0) != 0; });
    if (!deleted) throw notebook_not_found();
    if (*deleted) return;  // a repeated delete changes nothing
    const auto now = now_iso();
    for (const auto& notebook_id : subtree(db, account, id)) {
      db.execute(
          "UPDATE notebooks SET is_deleted = 1, updated_at = ?3, seq = ?4 "
          "WHERE id = ?1 AND account = ?2",
          {notebook_id, account, now, seq});
      auto notes = query_all<Note>(
          db,
          std::string("SELECT ") + kNoteColumns +
              " FROM notes WHERE account = ?1 AND notebook_id = ?2 AND is_deleted = 0",
          {account, notebook_id}, read_note);
      for (auto& stored : notes) {
        stored.is_deleted = true;
        save_note(db, account, stored, seq, false);
      }
    }
  });
}

// --- notes

std::vector<Note> SqliteStore::list_notes(const std::string& account, const NoteFilter& filter) {
  auto reader = read();
  std::string sql =
      std::string("SELECT ") + kNoteColumns + " FROM notes WHERE account = ?1 AND is_deleted = 0";
  std::vector<Value> values = {account};
  if (filter.scope == NoteFilter::Scope::root) sql += " AND notebook_id IS NULL";
  if (filter.scope == NoteFilter::Scope::notebook) {
    sql += " AND notebook_id = ?2";
    values.emplace_back(filter.notebook_id);
  }
  sql += " ORDER BY updated_at DESC, id";
  return (query_all<Note>(reader.db(), sql, values, read_note));
}

std::vector<Note> SqliteStore::list_trash(const std::string& account) {
  auto reader = read();
  return query_all<Note>(reader.db(),
                         std::string("SELECT ") + kNoteColumns +
                             " FROM notes WHERE account = ?1 AND is_deleted = 1 AND purged = 0 "
                             "ORDER BY updated_at DESC, id",
                         {account}, read_note);
}

std::optional<Note> SqliteStore::get_note(const std::string& account, const std::string& id) {
  auto reader = read();
  auto stored = find_note(reader.db(), account, id);
  if (!stored) return std::nullopt;
  return stored;
}

Note SqliteStore::create_note(const std::string& account, const NewNote& input) {
  check_format(input.format);
  if (input.id && !is_uuid(*input.id)) {
    throw StoreError(StoreError::Kind::invalid, "Note id must be a UUID.");
  }
  return write([&](Connection& db, std::int64_t seq) {
    Note note;
    note.id = input.id.value_or(new_uuid());
    const auto owner = db.query_one(
        "SELECT account, purged FROM notes WHERE id = ?1", {note.id},
        [](const Row& row) { return std::make_pair(row.text(0), row.integer(1) != 0); });
    if (owner) {
      // A retried create gets the note it made; any other use of the id is refused alike,
      // whoever holds it, so the answer reveals nothing about another account.
      if (owner->first == account && !owner->second) return require_note(db, account, note.id);
      throw StoreError(StoreError::Kind::invalid, "This note id cannot be used.");
    }
    // A notebook deleted meanwhile (or never there) leaves the note at the root, not lost.
    if (input.notebook_id && find_live_notebook(db, account, *input.notebook_id)) {
      note.notebook_id = input.notebook_id;
    }
    const auto automatic = automatic_title(input.content);
    note.title_manual =
        input.title_manual.value_or(!is_blank(input.title) && input.title != automatic);
    note.title = note.title_manual || !is_blank(input.title) ? input.title : automatic;
    note.format = input.format;
    note.content = input.content;
    save_note(db, account, note, seq, true);
    return note;
  });
}

EditResult SqliteStore::update_note(const std::string& account, const std::string& id,
                                    const NoteEdit& edit) {
  return write([&](Connection& db, std::int64_t seq) {
    auto stored = require_note(db, account, id);
    // Any change since the base is a conflict, a rename or move included: the edit carries the
    // whole note (title too), so accepting it would silently undo the other change.
    if (edit.base_commit_id && *edit.base_commit_id != stored.commit_id) {
      return EditResult{std::move(stored), true};
    }
    Note& note = stored;
    if (note.content != edit.content) {
      keep_version(db, account, note);
    }
    note.title = edit.title;
    note.content = edit.content;
    if (edit.title_manual) note.title_manual = *edit.title_manual;
    if (edit.tag_ids) note.tag_ids = *edit.tag_ids;
    save_note(db, account, note, seq, false);
    return EditResult{note, false};
  });
}

Note SqliteStore::rename_note(const std::string& account, const std::string& id,
                              const std::string& title) {
  return write([&](Connection& db, std::int64_t seq) {
    auto stored = require_note(db, account, id);
    stored.title_manual = !is_blank(title);
    stored.title = stored.title_manual ? title : automatic_title(stored.content);
    save_note(db, account, stored, seq, false);
    return stored;
  });
}

Note SqliteStore::move_note(const std::string& account, const std::string& id,
                            const std::optional<std::string>& notebook_id) {
  return write([&](Connection& db, std::int64_t seq) {
    auto stored = require_note(db, account, id);
    if (notebook_id && !find_live_notebook(db, account, *notebook_id)) {
      throw StoreError(StoreError::Kind::invalid, "Notebook not found.");
    }
    stored.notebook_id = notebook_id;
    save_note(db, account, stored, seq, false);
    return stored;
  });
}

Note SqliteStore::set_format(const std::string& account, const std::string& id,
                             const std::string& format) {
  check_format(format);
  return write([&](Connection& db, std::int64_t seq) {
    auto stored = require_note(db, account, id);
    stored.format = format;
    save_note(db, account, stored, seq, false);
    return stored;
  });
}

void SqliteStore::delete_note(const std::string& account, const std::string& id) {
  write([&](Connection& db, std::int64_t seq) {
    auto stored = require_note(db, account, id);
    if (stored.is_deleted) return;
    stored.is_deleted = true;
    save_note(db, account, stored, seq, false);
  });
}

Note SqliteStore::restore_note(const std::string& account, const std::string& id) {
  return write([&](Connection& db, std::int64_t seq) {
    auto stored = require_note(db, account, id);
    if (!stored.is_deleted) return stored;
    stored.is_deleted = false;
    // Its notebook may have gone to the trash with it; the note then comes back at the root.
    if (stored.notebook_id && !find_live_notebook(db, account, *stored.notebook_id)) {
      stored.notebook_id.reset();
    }
    save_note(db, account, stored, seq, false);
    return stored;
  });
}

void SqliteStore::purge_note(const std::string& account, const std::string& id) {
  write([&](Connection& db, std::int64_t seq) {
    const auto purged =
        db.query_one("SELECT purged FROM notes WHERE id = ?1 AND account = ?2", {id, account},
                     [](const Row& row) { return row.integer(0) != 0; });
    if (!purged) throw note_not_found();
    if (*purged) return;
    // The row stays as a tombstone without content, so that other devices learn through
    // sync that the note is gone and the id is never handed out again.
    db.execute("DELETE FROM versions WHERE note_id = ?1 AND account = ?2", {id, account});
    db.execute(
        "UPDATE notes SET content = '', tag_ids = '[]', is_deleted = 1, purged = 1, "
        "updated_at = ?3, commit_id = ?4, seq = ?5 WHERE id = ?1 AND account = ?2",
        {id, account, now_iso(), new_uuid(), seq});
  });
}

// --- versions

std::vector<Version> SqliteStore::list_versions(const std::string& account,
                                                const std::string& note_id) {
  auto reader = read();
  if (!find_note(reader.db(), account, note_id)) throw note_not_found();
  return query_all<Version>(reader.db(),
                            std::string("SELECT ") + kVersionColumns +
                                " FROM versions WHERE note_id = ?1 AND account = ?2 "
                                "ORDER BY rowid DESC",
                            {note_id, account}, read_version);
}

std::optional<Version> SqliteStore::get_version(const std::string& account,
                                                const std::string& note_id,
                                                const std::string& version_id) {
  auto reader = read();
  return reader.db().query_one(std::string("SELECT ") + kVersionColumns +
                                   " FROM versions WHERE id = ?1 AND note_id = ?2 AND account = ?3",
                               {version_id, note_id, account}, read_version);
}

Note SqliteStore::restore_version(const std::string& account, const std::string& note_id,
                                  const std::string& version_id) {
  return write([&](Connection& db, std::int64_t seq) {
    auto stored = require_note(db, account, note_id);
    const auto version =
        db.query_one(std::string("SELECT ") + kVersionColumns +
                         " FROM versions WHERE id = ?1 AND note_id = ?2 AND account = ?3",
                     {version_id, note_id, account}, read_version);
    if (!version) throw StoreError(StoreError::Kind::not_found, "Version not found.");
    keep_version(db, account, stored);
    stored.content = version->content;
    if (!stored.title_manual) stored.title = automatic_title(version->content);
    save_note(db, account, stored, seq, false);
    return stored;
  });
}

// --- tags

std::vector<Tag> SqliteStore::list_tags(const std::string& account) {
  auto reader = read();
  return query_all<Tag>(reader.db(),
                        std::string("SELECT ") + kTagColumns +
                            " FROM tags WHERE account = ?1 AND is_deleted = 0 ORDER BY name",
                        {account}, read_tag);
}

Tag SqliteStore::create_tag(const std::string& account, const std::string& name) {
  const auto clean = checked_name(name, "Tag");
  return write([&](Connection& db, std::int64_t seq) {
    if (auto existing = db.query_one(std::string("SELECT ") + kTagColumns +
                                         " FROM tags WHERE account = ?1 AND name = ?2 AND "
                                         "is_deleted = 0",
                                     {account, clean}, read_tag)) {
      return *existing;
    }
    Tag tag{new_uuid(), clean, now_iso(), false};
    db.execute(
        "INSERT INTO tags (id, account, name, updated_at, is_deleted, seq) "
        "VALUES (?1, ?2, ?3, ?4, 0, ?5)",
        {tag.id, account, tag.name, tag.updated_at, seq});
    return tag;
  });
}

void SqliteStore::delete_tag(const std::string& account, const std::string& id) {
  write([&](Connection& db, std::int64_t seq) {
    const auto deleted =
        db.query_one("SELECT is_deleted FROM tags WHERE id = ?1 AND account = ?2", {id, account},
                     [](const Row& row) { return row.integer(0) != 0; });
    if (!deleted) throw StoreError(StoreError::Kind::not_found, "Tag not found.");
    if (*deleted) return;
    db.execute(
        "UPDATE tags SET is_deleted = 1, updated_at = ?3, seq = ?4 "
        "WHERE id = ?1 AND account = ?2",
        {id, account, now_iso(), seq});
  });
}

// --- sync

Changes SqliteStore::changes(const std::string& account, const std::optional<std::string>& since) {
  std::optional<std::int64_t> after;
  if (since) after = parse_cursor_seq(*since, instance_);
  auto reader = read();
  Connection& db = reader.db();
  // One read transaction: the records and the cursor come from the same snapshot.
  db.execute("BEGIN");
  try {
    Changes changes;
    const auto seq = *db.query_one("SELECT seq FROM clock WHERE id = 1", {},
                                   [](const Row& row) { return row.integer(0); });
    changes.cursor = instance_ + "." + std::to_string(seq);
    const std::string window = after ? " AND seq > ?2" : "";
    std::vector<Value> values = {account};
    if (after) values.emplace_back(*after);
    changes.notebooks = query_all<Notebook>(
        db,
        std::string("SELECT ") + kNotebookColumns + " FROM notebooks WHERE account = ?1" + window,
        values, read_notebook);
    changes.tags = query_all<Tag>(
        db, std::string("SELECT ") + kTagColumns + " FROM tags WHERE account = ?1" + window, values,
        read_tag);
    // A first pull has nothing to forget, so it leaves out notes purged for good.
    changes.notes =
        (query_all<Note>(db,
                         std::string("SELECT ") + kNoteColumns + " FROM notes WHERE account = ?1" +
                             (after ? window : " AND purged = 0"),
                         values, read_note));
    db.execute("COMMIT");
    return changes;
  } catch (...) {
    db.execute("ROLLBACK");
    throw;
  }
}

// --- uploads

void SqliteStore::put_upload(const std::string& account, const Upload& upload) {
  write([&](Connection& db, std::int64_t /*seq*/) {
    db.execute(
        "INSERT OR IGNORE INTO uploads (account, name, content_type, data, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        {account, upload.name, upload.content_type, upload.data, now_iso()});
  });
}

std::optional<Upload> SqliteStore::get_upload(const std::string& account, const std::string& name) {
  auto reader = read();
  return reader.db().query_one(
      "SELECT name, content_type, data FROM uploads WHERE account = ?1 AND name = ?2",
      {account, name}, [](const Row& row) {
        return Upload{row.text(0), row.text(1), row.text(2)};
      });
}

// --- archives

Collection SqliteStore::export_collection(const std::string& account,
                                          const std::optional<std::string>& notebook_id) {
  auto reader = read();
  Connection& db = reader.db();
  db.execute("BEGIN");
  try {
    Collection collection;
    if (!notebook_id) {
      collection.notebooks =
          query_all<Notebook>(db,
                              std::string("SELECT ") + kNotebookColumns +
                                  " FROM notebooks WHERE account = ?1 AND is_deleted = 0",
                              {account}, read_notebook);
      collection.notes = (query_all<Note>(db,
                                          std::string("SELECT ") + kNoteColumns +
                                              " FROM notes WHERE account = ?1 AND is_deleted = 0",
                                          {account}, read_note));
      collection.uploads =
          query_all<Upload>(db, "SELECT name, content_type, data FROM uploads WHERE account = ?1",
                            {account}, [](const Row& row) {
                              return Upload{row.text(0), row.text(1), row.text(2)};
                            });
    } else {
      auto root = find_live_notebook(db, account, *notebook_id);
      if (!root) throw notebook_not_found();
      root->parent_id.reset();  // the exported notebook is the archive's top folder
      collection.notebooks.push_back(*root);
      std::set<std::string> names;
      static const std::regex upload_ref(R"(upload/([A-Za-z0-9_-]{1,64}\.[a-z0-9]{1,8}))");
      for (const auto& id : subtree(db, account, *notebook_id)) {
        if (id != *notebook_id) {
          if (auto child = find_live_notebook(db, account, id))
            collection.notebooks.push_back(*child);
        }
        auto notes = (query_all<Note>(
            db,
            std::string("SELECT ") + kNoteColumns +
                " FROM notes WHERE account = ?1 AND notebook_id = ?2 AND is_deleted = 0",
            {account, id}, read_note));
        for (auto& note : notes) {
          for (std::sregex_iterator it(note.content.begin(), note.content.end(), upload_ref), end;
               it != end; ++it) {
            names.insert((*it)[1].str());
          }
          collection.notes.push_back(std::move(note));
        }
      }
      for (const auto& name : names) {
        auto upload = db.query_one(
            "SELECT name, content_type, data FROM uploads WHERE account = ?1 AND name = ?2",
            {account, name}, [](const Row& row) {
              return Upload{row.text(0), row.text(1), row.text(2)};
            });
        if (upload) collection.uploads.push_back(std::move(*upload));
      }
    }
    db.execute("COMMIT");
    return collection;
  } catch (...) {
    db.execute("ROLLBACK");
    throw;
  }
}

ImportCounts SqliteStore::import_collection(const std::string& account, const Collection& data) {
  return write([&](Connection& db, std::int64_t seq) {
    ImportCounts counts;
    std::unordered_map<std::string, std::string> new_ids;
    for (const auto& notebook : data.notebooks) new_ids[notebook.id] = new_uuid();
    const auto now = now_iso();
    for (const auto& notebook : data.notebooks) {
      std::optional<std::string> parent;
      if (notebook.parent_id && new_ids.contains(*notebook.parent_id)) {
        parent = new_ids.at(*notebook.parent_id);
      }
      db.execute(
          "INSERT INTO notebooks (id, account, name, parent_id, sort_order, updated_at, "
          "is_deleted, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, 0, ?7)",
          {new_ids.at(notebook.id), account, checked_name(notebook.name, "Notebook"),
           optional_value(parent), std::isfinite(notebook.sort_order) ? notebook.sort_order : 0.0,
           now, seq});
      ++counts.notebooks;
    }
    for (auto note : data.notes) {
      check_format(note.format);
      note.id = new_uuid();
      if (note.notebook_id) {
        const auto it = new_ids.find(*note.notebook_id);
        note.notebook_id = it == new_ids.end() ? std::nullopt : std::optional(it->second);
      }
      note.is_deleted = false;
      note.purged = false;
      note.tag_ids.clear();  // tag ids belong to the exporting account
      save_note(db, account, note, seq, true);
      ++counts.notes;
    }
    for (const auto& upload : data.uploads) {
      db.execute(
          "INSERT OR IGNORE INTO uploads (account, name, content_type, data, created_at) "
          "VALUES (?1, ?2, ?3, ?4, ?5)",
          {account, upload.name, upload.content_type, upload.data, now});
      counts.images += static_cast<std::size_t>(db.changes());
    }
    return counts;
  });
}

void SqliteStore::delete_account_data(const std::string& account) {
  write([&](Connection& db, std::int64_t /*seq*/) {
    for (const char* table : {"versions", "notes", "notebooks", "tags", "uploads"}) {
      db.execute(std::string("DELETE FROM ") + table + " WHERE account = ?1", {account});
    }
  });
}

}  // namespace korvo::note
