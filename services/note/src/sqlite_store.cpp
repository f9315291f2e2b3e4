/*
 * Keeps notes, notebooks, tags, versions and uploads in one SQLite file. There is a single writer
 * connection, used only under write_mutex_, and a pool of reader connections that read() lends out
 * and Reader returns. Each write() call raises a clock shared by every account and stamps that
 * sequence on every row it writes. changes() serves incremental sync by returning the rows whose
 * sequence is above the one in the client's "<instance>.<seq>" cursor. Deleted and purged records
 * stay as rows, as tombstones, so a later pull still sees the deletion. Each statement is prepared
 * once per connection and reused.
 */
#include "sqlite_store.h"

#include <unordered_map>

#include "korvo/crypto.h"
#include "korvo/sqlite.h"

namespace korvo::note {
namespace {

using sqlite::Null;
using sqlite::Row;
using sqlite::Value;

// Schema version 1. The clock table can hold only its single row (CHECK id = 1). The (account,
// seq) indexes serve the sync queries. tag_ids holds a JSON array as text. Uploads are keyed by
// account and name, so the same name may exist in different accounts.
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

// The column order here sets the indices the read_* functions use, so the lists and the readers
// must change together. Note that purged comes after commit_id here, unlike in the INSERT.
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

  // Steps until the statement is done and discards any rows it returns.
  void execute(const std::string& sql, const std::vector<Value>& values = {}) {
    const Use use(statement(sql), values);
    while (use.stmt.step()) {
    }
  }

  template <typename Read>
  auto query_one(const std::string& sql, const std::vector<Value>& values, Read read)
      -> std::optional<decltype(read(std::declval<const Row&>()))> {
    // Only the first row is read; any further rows are dropped when Use resets the statement.
    const Use use(statement(sql), values);
    if (!use.stmt.step()) return std::nullopt;
    return read(use.stmt.row());
  }

  // Rows changed by the last INSERT, UPDATE or DELETE.
  std::int64_t changes() {
    // SQLite's changes() is per connection, so this must run on the same connection right after
    // the write it reports on. The dereference relies on this SELECT always returning one row.
    return *query_one("SELECT changes()", {}, [](const Row& row) { return row.integer(0); });
  }

  template <typename Body>
  auto transaction(Body body) {
    return db_.transaction(body);
  }

  // Binds the values when it is built and clears them in its destructor, which also runs when a
  // read callback throws. Copying is deleted so that one binding cannot be released twice.
  struct Use {
    Use(sqlite::Statement& statement, const std::vector<Value>& values) : stmt(statement) {
      stmt.bind(values);
    }
    Use(const Use&) = delete;
    Use& operator=(const Use&) = delete;
    ~Use() { stmt.bind({}); }
    sqlite::Statement& stmt;
  };

  // Statements are cached by their exact SQL text, so each variant of built-up SQL gets its own
  // entry. References to unordered_map elements survive rehashing, so the returned reference stays
  // valid.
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
  // The text is the JSON array that put_note writes with dump().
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

// nullopt becomes SQL NULL.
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

std::optional<Note> find_note(Connection& db, const std::string& account, const std::string& id) {
  return db.query_one(std::string("SELECT ") + kNoteColumns +
                          " FROM notes WHERE id = ?1 AND account = ?2 AND purged = 0",
                      {id, account}, read_note);
}

std::optional<Notebook> find_live_notebook(Connection& db, const std::string& account,
                                           const std::string& id) {
  return db.query_one(std::string("SELECT ") + kNotebookColumns +
                          " FROM notebooks WHERE id = ?1 AND account = ?2 AND is_deleted = 0",
                      {id, account}, read_notebook);
}

Upload read_upload(const Row& row) { return Upload{row.text(0), row.text(1), row.text(2)}; }

// A cursor is "<instance>.<digits>". The first check rejects a missing dot, an empty part on
// either side, and anything over 64 characters. At most 18 digits are allowed, which keeps stoll
// within int64. A well-formed cursor from another database's instance gives nullopt, which
// changes() treats as a first pull. For example, with instance "a1b2c3d4", the cursor
// "a1b2c3d4.42" gives 42.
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

// The writer of one transaction: every row it writes carries the transaction's sequence.
class Writer final : public NoteWriter {
 public:
  Writer(Connection& db, std::string account, std::int64_t seq)
      : db_(db), account_(std::move(account)), seq_(seq) {}

  std::optional<Note> find_note(const std::string& id) override {
    return note::find_note(db_, account_, id);
  }

  // Unlike the other lookups, this one does not filter by account or purged, so a caller can tell
  // a note owned by another account, or a purged note, apart from an id that does not exist.
  std::optional<NoteOwner> note_owner(const std::string& id) override {
    return db_.query_one("SELECT account, purged FROM notes WHERE id = ?1", {id},
                         [](const Row& row) {
                           return NoteOwner{row.text(0), row.integer(1) != 0};
                         });
  }

  std::optional<Notebook> find_live_notebook(const std::string& id) override {
    return note::find_live_notebook(db_, account_, id);
  }

  // nullopt means the account has no such notebook. Deleted notebooks are still found here and
  // give true.
  std::optional<bool> notebook_deleted(const std::string& id) override {
    return db_.query_one("SELECT is_deleted FROM notebooks WHERE id = ?1 AND account = ?2",
                         {id, account_}, [](const Row& row) { return row.integer(0) != 0; });
  }

  std::vector<Notebook> live_notebooks() override {
    return query_all<Notebook>(db_,
                               std::string("SELECT ") + kNotebookColumns +
                                   " FROM notebooks WHERE account = ?1 AND is_deleted = 0",
                               {account_}, read_notebook);
  }

  std::vector<Note> live_notes_in(const std::string& notebook_id) override {
    return query_all<Note>(
        db_,
        std::string("SELECT ") + kNoteColumns +
            " FROM notes WHERE account = ?1 AND notebook_id = ?2 AND is_deleted = 0",
        {account_, notebook_id}, read_note);
  }

  std::optional<Version> find_version(const std::string& note_id,
                                      const std::string& version_id) override {
    return db_.query_one(std::string("SELECT ") + kVersionColumns +
                             " FROM versions WHERE id = ?1 AND note_id = ?2 AND account = ?3",
                         {version_id, note_id, account_}, read_version);
  }

  std::optional<Tag> find_tag(const std::string& id) override {
    return db_.query_one(
        std::string("SELECT ") + kTagColumns + " FROM tags WHERE id = ?1 AND account = ?2",
        {id, account_}, read_tag);
  }

  std::optional<Tag> find_live_tag_named(const std::string& name) override {
    return db_.query_one(std::string("SELECT ") + kTagColumns +
                             " FROM tags WHERE account = ?1 AND name = ?2 AND is_deleted = 0",
                         {account_, name}, read_tag);
  }

  // Writes a fresh commit_id and updated_at back into the caller's note, so after the call it
  // holds exactly what was stored. The UPDATE matches both id and account, so a row from another
  // account is left unchanged.
  void put_note(Note& note, bool insert) override {
    note.commit_id = new_uuid();
    note.updated_at = now_iso();
    const std::vector<Value> values = {note.id,
                                       account_,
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
                                       seq_};
    if (insert) {
      db_.execute(
          "INSERT INTO notes (id, account, notebook_id, title, title_manual, format, content, "
          "tag_ids, updated_at, is_deleted, purged, commit_id, seq) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8, ?9, ?10, ?11, ?12, ?13)",
          values);
    } else {
      db_.execute(
          "UPDATE notes SET notebook_id = ?3, title = ?4, title_manual = ?5, format = ?6, "
          "content = ?7, tag_ids = ?8, updated_at = ?9, is_deleted = ?10, purged = ?11, "
          "commit_id = ?12, seq = ?13 WHERE id = ?1 AND account = ?2",
          values);
    }
  }

  // The versions go first, then the row is blanked but kept, with its title, as a tombstone.
  // purged = 1 hides it from find_note, and the new seq carries the purge to sync clients.
  void purge_note(const std::string& id) override {
    db_.execute("DELETE FROM versions WHERE note_id = ?1 AND account = ?2", {id, account_});
    db_.execute(
        "UPDATE notes SET content = '', tag_ids = '[]', is_deleted = 1, purged = 1, "
        "updated_at = ?3, commit_id = ?4, seq = ?5 WHERE id = ?1 AND account = ?2",
        {id, account_, now_iso(), new_uuid(), seq_});
  }

  // Inserts the snapshot, then keeps only the newest `keep` rows by rowid. With keep = 3 and four
  // rows, the oldest is deleted. With keep = 0, LIMIT 0 makes the subquery empty, so every version
  // is deleted, including the one just added.
  void keep_version(const Note& note, std::size_t keep) override {
    db_.execute(
        "INSERT INTO versions (id, note_id, account, title, content, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
        {new_uuid(), note.id, account_, note.title, note.content, now_iso()});
    db_.execute(
        "DELETE FROM versions WHERE note_id = ?1 AND rowid NOT IN "
        "(SELECT rowid FROM versions WHERE note_id = ?1 ORDER BY rowid DESC LIMIT ?2)",
        {note.id, static_cast<std::int64_t>(keep)});
  }

  void put_notebook(const Notebook& notebook, bool insert) override {
    const std::vector<Value> values = {notebook.id,
                                       account_,
                                       notebook.name,
                                       optional_value(notebook.parent_id),
                                       notebook.sort_order,
                                       notebook.updated_at,
                                       std::int64_t{notebook.is_deleted},
                                       seq_};
    if (insert) {
      db_.execute(
          "INSERT INTO notebooks (id, account, name, parent_id, sort_order, updated_at, "
          "is_deleted, seq) VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?8)",
          values);
    } else {
      db_.execute(
          "UPDATE notebooks SET name = ?3, parent_id = ?4, sort_order = ?5, updated_at = ?6, "
          "is_deleted = ?7, seq = ?8 WHERE id = ?1 AND account = ?2",
          values);
    }
  }

  void put_tag(const Tag& tag, bool insert) override {
    const std::vector<Value> values = {
        tag.id, account_, tag.name, tag.updated_at, std::int64_t{tag.is_deleted}, seq_};
    if (insert) {
      db_.execute(
          "INSERT INTO tags (id, account, name, updated_at, is_deleted, seq) "
          "VALUES (?1, ?2, ?3, ?4, ?5, ?6)",
          values);
    } else {
      db_.execute(
          "UPDATE tags SET name = ?3, updated_at = ?4, is_deleted = ?5, seq = ?6 "
          "WHERE id = ?1 AND account = ?2",
          values);
    }
  }

  // If the account already has this name, INSERT OR IGNORE keeps the stored row, and the result is
  // false. changes() reads the count from this same connection.
  bool put_upload(const Upload& upload) override {
    db_.execute(
        "INSERT OR IGNORE INTO uploads (account, name, content_type, data, created_at) "
        "VALUES (?1, ?2, ?3, ?4, ?5)",
        {account_, upload.name, upload.content_type, sqlite::Blob{upload.data}, now_iso()});
    return db_.changes() > 0;
  }

  // Versions and uploads are deleted. Every unpurged note, every notebook and every tag becomes a
  // blank deleted tombstone with the new seq, so synced clients see all of them go. SQL makes each
  // new note commit id, 32 lowercase hex characters. Rows that are already deleted with an empty
  // name are skipped, so their seq does not move.
  void erase_account_data() override {
    const auto now = now_iso();
    db_.execute("DELETE FROM versions WHERE account = ?1", {account_});
    db_.execute("DELETE FROM uploads WHERE account = ?1", {account_});
    db_.execute(
        "UPDATE notes SET notebook_id = NULL, title = '', content = '', tag_ids = '[]', "
        "is_deleted = 1, purged = 1, updated_at = ?2, commit_id = lower(hex(randomblob(16))), "
        "seq = ?3 WHERE account = ?1 AND purged = 0",
        {account_, now, seq_});
    db_.execute(
        "UPDATE notebooks SET name = '', parent_id = NULL, is_deleted = 1, updated_at = ?2, "
        "seq = ?3 WHERE account = ?1 AND (is_deleted = 0 OR name != '')",
        {account_, now, seq_});
    db_.execute(
        "UPDATE tags SET name = '', is_deleted = 1, updated_at = ?2, seq = ?3 "
        "WHERE account = ?1 AND (is_deleted = 0 OR name != '')",
        {account_, now, seq_});
  }

 private:
  Connection& db_;
  std::string account_;
  std::int64_t seq_;
};

}  // namespace

// Lends one pooled connection for the duration of a read. The destructor puts the connection back
// and wakes one waiting read(). Copying is deleted so that a connection cannot be returned twice.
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

// The writer connection is opened first, with the migrations, before any reader. The instance id
// is read from meta, or created once as the first 8 hex digits of a new UUID, so cursors from
// another database file never match. At least one reader is always opened, even when `readers` is
// 0.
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

// Blocks, with no timeout, until a reader connection is free.
SqliteStore::Reader SqliteStore::read() {
  std::unique_lock lock(pool_mutex_);
  pool_cv_.wait(lock, [this] { return !pool_.empty(); });
  auto db = std::move(pool_.back());
  pool_.pop_back();
  return {*this, std::move(db)};
}

// write_mutex_ keeps write() calls from running at the same time. Inside the transaction, the
// clock goes up by one and is read back, so every row that `body` writes in this call shares one
// sequence number.
void SqliteStore::write(const std::string& account, const std::function<void(NoteWriter&)>& body) {
  const std::lock_guard lock(write_mutex_);
  writer_->transaction([&] {
    writer_->execute("UPDATE clock SET seq = seq + 1 WHERE id = 1");
    const auto seq = *writer_->query_one("SELECT seq FROM clock WHERE id = 1", {},
                                         [](const Row& row) { return row.integer(0); });
    Writer writer(*writer_, account, seq);
    body(writer);
  });
}

std::vector<Notebook> SqliteStore::list_notebooks(const std::string& account) {
  auto reader = read();
  return query_all<Notebook>(reader.db(),
                             std::string("SELECT ") + kNotebookColumns +
                                 " FROM notebooks WHERE account = ?1 AND is_deleted = 0 "
                                 "ORDER BY sort_order, name",
                             {account}, read_notebook);
}

// The root scope adds IS NULL, the notebook scope binds ?2, and any other scope adds no folder
// filter. updated_at has a fixed-width ISO format, so sorting its text sorts by time; id breaks
// ties.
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
  return query_all<Note>(reader.db(), sql, values, read_note);
}

// The trash holds notes that are deleted but not yet purged.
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
  return find_note(reader.db(), account, id);
}

// nullopt means the note is missing or purged, which keeps it apart from a note that has no
// versions (an empty list). Versions come newest first by rowid.
std::optional<std::vector<Version>> SqliteStore::list_versions(const std::string& account,
                                                               const std::string& note_id) {
  auto reader = read();
  if (!find_note(reader.db(), account, note_id)) return std::nullopt;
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

std::vector<Tag> SqliteStore::list_tags(const std::string& account) {
  auto reader = read();
  return query_all<Tag>(reader.db(),
                        std::string("SELECT ") + kTagColumns +
                            " FROM tags WHERE account = ?1 AND is_deleted = 0 ORDER BY name",
                        {account}, read_tag);
}

// The cursor is parsed before a connection is borrowed, so an invalid cursor throws without
// waiting on the pool. With a matching cursor, the result holds every row, tombstones included,
// whose seq is above it. For example, "x.41" with the clock at 45 returns the rows stamped 42 to
// 45. The clock is read in the same snapshot, so the new cursor covers exactly the rows returned.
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
    std::vector<Value> values = {account};
    // ?2 is bound only for an incremental pull; a first pull's SQL does not refer to it.
    if (after) values.emplace_back(*after);
    // A first pull has nothing to forget, so it leaves out what is gone for good.
    const std::string notebooks_window =
        after ? " AND seq > ?2" : " AND (is_deleted = 0 OR name != '')";
    const std::string notes_window = after ? " AND seq > ?2" : " AND purged = 0";
    changes.notebooks =
        query_all<Notebook>(db,
                            std::string("SELECT ") + kNotebookColumns +
                                " FROM notebooks WHERE account = ?1" + notebooks_window,
                            values, read_notebook);
    // Tags reuse the notebooks window: on a first pull, erased tags (deleted with an empty name)
    // are left out, but plainly deleted tags are still sent.
    changes.tags = query_all<Tag>(
        db,
        std::string("SELECT ") + kTagColumns + " FROM tags WHERE account = ?1" + notebooks_window,
        values, read_tag);
    changes.notes = query_all<Note>(
        db, std::string("SELECT ") + kNoteColumns + " FROM notes WHERE account = ?1" + notes_window,
        values, read_note);
    // COMMIT ends the read snapshot. On any error, the catch rolls back and rethrows, so the
    // connection goes back to the pool with no transaction open.
    db.execute("COMMIT");
    return changes;
  } catch (...) {
    db.execute("ROLLBACK");
    throw;
  }
}

std::optional<Upload> SqliteStore::get_upload(const std::string& account, const std::string& name) {
  auto reader = read();
  return reader.db().query_one(
      "SELECT name, content_type, data FROM uploads WHERE account = ?1 AND name = ?2",
      {account, name}, read_upload);
}

// Both lists are read in one snapshot, so every notebook_id on a note refers to a state of the
// notebooks taken at the same moment.
Collection SqliteStore::live_collection(const std::string& account) {
  auto reader = read();
  Connection& db = reader.db();
  db.execute("BEGIN");
  try {
    Collection collection;
    collection.notebooks =
        query_all<Notebook>(db,
                            std::string("SELECT ") + kNotebookColumns +
                                " FROM notebooks WHERE account = ?1 AND is_deleted = 0",
                            {account}, read_notebook);
    collection.notes = query_all<Note>(
        db,
        std::string("SELECT ") + kNoteColumns + " FROM notes WHERE account = ?1 AND is_deleted = 0",
        {account}, read_note);
    db.execute("COMMIT");
    return collection;
  } catch (...) {
    db.execute("ROLLBACK");
    throw;
  }
}

// With no name set, every upload in the account is returned. With a set, there is one lookup per
// name; missing names are skipped, and the results follow the set's sorted order.
std::vector<Upload> SqliteStore::uploads(const std::string& account,
                                         const std::optional<std::set<std::string>>& names) {
  auto reader = read();
  if (!names) {
    return query_all<Upload>(reader.db(),
                             "SELECT name, content_type, data FROM uploads WHERE account = ?1",
                             {account}, read_upload);
  }
  std::vector<Upload> found;
  for (const auto& name : *names) {
    if (auto upload = reader.db().query_one(
            "SELECT name, content_type, data FROM uploads WHERE account = ?1 AND name = ?2",
            {account, name}, read_upload)) {
      found.push_back(std::move(*upload));
    }
  }
  return found;
}

}  // namespace korvo::note
