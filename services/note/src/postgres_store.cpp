/*
 * Implements the note store on PostgreSQL. The constructor opens one connection, applies the
 * migration list and reads the database's instance tag. Every public call then borrows a
 * connection through `lease()` and hands it back when its `Lease` is destroyed. `write` opens a
 * transaction, takes the account's next counter value and passes a `Writer` to the caller's body,
 * and every row the Writer stores carries that value. Reads that must agree across several queries
 * run in one REPEATABLE READ, READ ONLY transaction, and the `read_*` helpers turn result rows
 * into records by column position.
 */
#include "postgres_store.h"

namespace korvo::note {
namespace {

using pg::Param;
using pg::Result;

// The schema as numbered migrations, handed to `Connection::migrate` by the constructor. Version 1
// creates every table and stores an 8-character random `instance` value in `meta`, which becomes
// the prefix of every sync cursor. A later change to the schema needs a new entry with a higher
// version, because version 1 has already run on existing databases.
const std::vector<pg::Migration>& migrations() {
  static const std::vector<pg::Migration> list = {
      {1, R"sql(
CREATE TABLE meta (key TEXT PRIMARY KEY, value TEXT NOT NULL);
INSERT INTO meta (key, value) VALUES ('instance', substr(md5(gen_random_uuid()::text), 1, 8));
CREATE TABLE accounts (account TEXT PRIMARY KEY, seq BIGINT NOT NULL);
CREATE TABLE notebooks (
  id TEXT PRIMARY KEY, account TEXT NOT NULL, name TEXT NOT NULL, parent_id TEXT,
  sort_order DOUBLE PRECISION NOT NULL, updated_at TEXT NOT NULL, is_deleted BOOLEAN NOT NULL,
  seq BIGINT NOT NULL);
CREATE INDEX notebooks_by_account ON notebooks (account, seq);
CREATE INDEX notebooks_by_parent ON notebooks (account, parent_id);
CREATE TABLE notes (
  id TEXT PRIMARY KEY, account TEXT NOT NULL, notebook_id TEXT, title TEXT NOT NULL,
  title_manual BOOLEAN NOT NULL, format TEXT NOT NULL, content TEXT NOT NULL,
  tag_ids TEXT NOT NULL, updated_at TEXT NOT NULL, is_deleted BOOLEAN NOT NULL,
  purged BOOLEAN NOT NULL, commit_id TEXT NOT NULL, seq BIGINT NOT NULL);
CREATE INDEX notes_by_account ON notes (account, seq);
CREATE INDEX notes_by_notebook ON notes (account, notebook_id);
CREATE TABLE versions (
  ord BIGINT GENERATED ALWAYS AS IDENTITY PRIMARY KEY, id TEXT NOT NULL UNIQUE,
  note_id TEXT NOT NULL, account TEXT NOT NULL, title TEXT NOT NULL, content TEXT NOT NULL,
  created_at TEXT NOT NULL);
CREATE INDEX versions_by_note ON versions (note_id, ord);
CREATE TABLE tags (
  id TEXT PRIMARY KEY, account TEXT NOT NULL, name TEXT NOT NULL, updated_at TEXT NOT NULL,
  is_deleted BOOLEAN NOT NULL, seq BIGINT NOT NULL);
CREATE INDEX tags_by_account ON tags (account, seq);
CREATE TABLE uploads (
  account TEXT NOT NULL, name TEXT NOT NULL, content_type TEXT NOT NULL, data BYTEA NOT NULL,
  created_at TEXT NOT NULL, PRIMARY KEY (account, name));
)sql"},
  };
  return list;
}

// Column order here is the contract with `read_note`, which reads by index (for example
// `commit_id` at 9 and `purged` at 10). Changing one means changing the other.
constexpr const char* kNoteColumns =
    "id, notebook_id, title, title_manual, format, content, tag_ids, updated_at, is_deleted, "
    "commit_id, purged";
constexpr const char* kNotebookColumns = "id, name, parent_id, sort_order, updated_at, is_deleted";
constexpr const char* kTagColumns = "id, name, updated_at, is_deleted";
constexpr const char* kVersionColumns = "id, note_id, title, content, created_at";
// Orders text as bytes, as the embedded store does, whatever the database's locale.
constexpr const char* kBytes = " COLLATE \"C\"";

// Joins a column list and the rest of a statement. Only fixed SQL text goes through here, and
// values always travel as `$n` parameters.
std::string select(const char* columns, const std::string& rest) {
  return std::string("SELECT ") + columns + " " + rest;
}

Note read_note(const Result& r, int i) {
  Note note;
  note.id = r.text(i, 0);
  note.notebook_id = r.optional_text(i, 1);
  note.title = r.text(i, 2);
  note.title_manual = r.boolean(i, 3);
  note.format = r.text(i, 4);
  note.content = r.text(i, 5);
  // `tag_ids` is stored as a JSON array in a TEXT column, as written by `put_note`. Text that is
  // not an array of strings makes the parse or the `get` throw, failing the whole read.
  note.tag_ids = nlohmann::json::parse(r.text(i, 6)).get<std::vector<std::string>>();
  note.updated_at = r.text(i, 7);
  note.is_deleted = r.boolean(i, 8);
  note.commit_id = r.text(i, 9);
  note.purged = r.boolean(i, 10);
  return note;
}

Notebook read_notebook(const Result& r, int i) {
  return Notebook{r.text(i, 0), r.text(i, 1), r.optional_text(i, 2),
                  r.real(i, 3), r.text(i, 4), r.boolean(i, 5)};
}

Tag read_tag(const Result& r, int i) {
  return Tag{r.text(i, 0), r.text(i, 1), r.text(i, 2), r.boolean(i, 3)};
}

Version read_version(const Result& r, int i) {
  return Version{r.text(i, 0), r.text(i, 1), r.text(i, 2), r.text(i, 3), r.text(i, 4)};
}

// Uploads are read in binary form, where text and bytea columns both arrive as raw bytes.
Upload read_upload(const Result& r, int i) {
  // The query must select exactly `name, content_type, data` in that order and be run with
  // `binary` set, so that `data` arrives as raw bytes.
  return Upload{r.text(i, 0), r.text(i, 1), r.text(i, 2)};
}

template <typename T, typename Read>
std::vector<T> all(const Result& result, Read read) {
  std::vector<T> out;
  // Reserving the row count up front means the vector grows once. Zero rows gives an empty vector.
  out.reserve(static_cast<std::size_t>(result.rows()));
  for (int i = 0; i < result.rows(); ++i) out.push_back(read(result, i));
  return out;
}

template <typename Read>
auto first(const Result& result, Read read) -> std::optional<decltype(read(result, 0))> {
  // Rows after the first are ignored. The callers use it for lookups by key, where at most one row
  // matches.
  if (result.rows() == 0) return std::nullopt;
  return read(result, 0);
}

std::optional<Note> find_note(pg::Connection& db, const std::string& account,
                              const std::string& id) {
  // Purged notes are hidden, but deleted ones (in the trash) are still found. The account
  // condition keeps another account's note with the same id invisible.
  return first(
      db.exec(select(kNoteColumns, "FROM notes WHERE id = $1 AND account = $2 AND NOT purged"),
              {id, account}),
      read_note);
}

// Splits a cursor `<instance>.<seq>` at its first dot. For example, "ab12cd34.57" with instance
// "ab12cd34" gives 57. A well-formed cursor from another database gives nullopt, which `changes`
// treats as a first pull. Anything malformed throws an invalid-input StoreError.
std::optional<std::int64_t> parse_cursor_seq(const std::string& cursor,
                                             const std::string& instance) {
  const auto dot = cursor.find('.');
  // The cursor is rejected if the dot is missing, if nothing comes before or after it, or if the
  // whole cursor is over 64 characters.
  if (dot == std::string::npos || dot == 0 || dot + 1 == cursor.size() || cursor.size() > 64) {
    throw StoreError(StoreError::Kind::invalid, "Invalid sync cursor.");
  }
  const auto digits = cursor.substr(dot + 1);
  // At most 18 digits keeps `stoll` inside int64: the largest, 999999999999999999, is below
  // 9223372036854775807, so it cannot throw out_of_range.
  if (digits.find_first_not_of("0123456789") != std::string::npos || digits.size() > 18) {
    throw StoreError(StoreError::Kind::invalid, "Invalid sync cursor.");
  }
  if (cursor.substr(0, dot) != instance) return std::nullopt;
  return std::stoll(digits);
}

// The writer of one transaction: every row it writes carries the account's counter value.
class Writer final : public NoteWriter {
 public:
  // A Writer exists only inside the transaction opened by `PostgresStore::write`. It holds a
  // reference to that lease's connection and must not outlive the call to `body`.
  Writer(pg::Connection& db, std::string account, std::int64_t seq)
      : db_(db), account_(std::move(account)), seq_(seq) {}

  std::optional<Note> find_note(const std::string& id) override {
    return note::find_note(db_, account_, id);
  }

  // This lookup is not limited to the Writer's account. It reports which account owns the id and
  // whether it was purged, so the caller can tell a foreign or purged id from a free one.
  std::optional<NoteOwner> note_owner(const std::string& id) override {
    return first(db_.exec("SELECT account, purged FROM notes WHERE id = $1", {id}),
                 [](const Result& r, int i) {
                   return NoteOwner{r.text(i, 0), r.boolean(i, 1)};
                 });
  }

  std::optional<Notebook> find_live_notebook(const std::string& id) override {
    return first(
        db_.exec(select(kNotebookColumns,
                        "FROM notebooks WHERE id = $1 AND account = $2 AND NOT is_deleted"),
                 {id, account_}),
        read_notebook);
  }

  // Returns nullopt when the account has no such notebook, and otherwise its deleted flag. This
  // lets a caller tell "missing" apart from "in the trash".
  std::optional<bool> notebook_deleted(const std::string& id) override {
    return first(
        db_.exec("SELECT is_deleted FROM notebooks WHERE id = $1 AND account = $2", {id, account_}),
        [](const Result& r, int i) { return r.boolean(i, 0); });
  }

  std::vector<Notebook> live_notebooks() override {
    return all<Notebook>(
        db_.exec(select(kNotebookColumns, "FROM notebooks WHERE account = $1 AND NOT is_deleted"),
                 {account_}),
        read_notebook);
  }

  std::vector<Note> live_notes_in(const std::string& notebook_id) override {
    return all<Note>(
        db_.exec(select(kNoteColumns,
                        "FROM notes WHERE account = $1 AND notebook_id = $2 AND NOT is_deleted"),
                 {account_, notebook_id}),
        read_note);
  }

  std::optional<Version> find_version(const std::string& note_id,
                                      const std::string& version_id) override {
    return first(db_.exec(select(kVersionColumns,
                                 "FROM versions WHERE id = $1 AND note_id = $2 AND account = $3"),
                          {version_id, note_id, account_}),
                 read_version);
  }

  std::optional<Tag> find_tag(const std::string& id) override {
    return first(
        db_.exec(select(kTagColumns, "FROM tags WHERE id = $1 AND account = $2"), {id, account_}),
        read_tag);
  }

  std::optional<Tag> find_live_tag_named(const std::string& name) override {
    return first(db_.exec(select(kTagColumns,
                                 "FROM tags WHERE account = $1 AND name = $2 AND NOT is_deleted"),
                          {account_, name}),
                 read_tag);
  }

  // The caller's note is changed in place: it gets a fresh `commit_id` and the current time before
  // it is stored, so after the call it matches the row. Parameter order follows the INSERT column
  // list, and the UPDATE reuses the same numbers with $1 and $2 as the key.
  void put_note(Note& note, bool insert) override {
    note.commit_id = new_uuid();
    note.updated_at = now_iso();
    const std::vector<Param> values = {note.id,
                                       account_,
                                       note.notebook_id,
                                       note.title,
                                       Param::boolean(note.title_manual),
                                       note.format,
                                       note.content,
                                       nlohmann::json(note.tag_ids).dump(),
                                       note.updated_at,
                                       Param::boolean(note.is_deleted),
                                       Param::boolean(note.purged),
                                       note.commit_id,
                                       seq_};
    // An update that matches no row (wrong id or another account) changes nothing and raises no
    // error.
    if (!insert) {
      db_.exec(
          "UPDATE notes SET notebook_id = $3, title = $4, title_manual = $5, format = $6, "
          "content = $7, tag_ids = $8, updated_at = $9, is_deleted = $10, purged = $11, "
          "commit_id = $12, seq = $13 WHERE id = $1 AND account = $2",
          values);
      return;
    }
    // Note ids are unique across accounts. Two accounts creating one id at once would both
    // have found it free (their writes do not wait for each other); the second is refused as
    // an id held by another account is.
    const auto inserted = db_.exec(
        "INSERT INTO notes (id, account, notebook_id, title, title_manual, format, content, "
        "tag_ids, updated_at, is_deleted, purged, commit_id, seq) "
        "VALUES ($1, $2, $3, $4, $5, $6, $7, $8, $9, $10, $11, $12, $13) "
        "ON CONFLICT (id) DO NOTHING",
        values);
    // Zero affected rows means the id already existed, whichever account holds it.
    if (inserted.affected() == 0) {
      throw StoreError(StoreError::Kind::invalid, "This note id cannot be used.");
    }
  }

  // Purging deletes the note's versions and blanks its content and tags, but keeps the row with a
  // new counter value and commit id. A later pull with a cursor then sees the purge, while a first
  // pull leaves it out.
  void purge_note(const std::string& id) override {
    db_.exec("DELETE FROM versions WHERE note_id = $1 AND account = $2", {id, account_});
    db_.exec(
        "UPDATE notes SET content = '', tag_ids = '[]', is_deleted = true, purged = true, "
        "updated_at = $3, commit_id = $4, seq = $5 WHERE id = $1 AND account = $2",
        {id, account_, now_iso(), new_uuid(), seq_});
  }

  // Adds a version with a fresh id, then keeps only the `keep` newest by `ord`. For example, with
  // `keep` = 3 and ords 5, 7, 9 and the new 12, the version with ord 5 is deleted.
  void keep_version(const Note& note, std::size_t keep) override {
    db_.exec(
        "INSERT INTO versions (id, note_id, account, title, content, created_at) "
        "VALUES ($1, $2, $3, $4, $5, $6)",
        {new_uuid(), note.id, account_, note.title, note.content, now_iso()});
    db_.exec(
        "DELETE FROM versions WHERE note_id = $1 AND ord NOT IN "
        "(SELECT ord FROM versions WHERE note_id = $1 ORDER BY ord DESC LIMIT $2)",
        {note.id, static_cast<std::int64_t>(keep)});
  }

  // Unlike `put_note`, this stores the notebook's `updated_at` as the caller set it. An insert
  // whose id already exists fails with the database's primary-key error.
  void put_notebook(const Notebook& notebook, bool insert) override {
    const std::vector<Param> values = {notebook.id,
                                       account_,
                                       notebook.name,
                                       notebook.parent_id,
                                       Param::real(notebook.sort_order),
                                       notebook.updated_at,
                                       Param::boolean(notebook.is_deleted),
                                       seq_};
    if (insert) {
      db_.exec(
          "INSERT INTO notebooks (id, account, name, parent_id, sort_order, updated_at, "
          "is_deleted, seq) VALUES ($1, $2, $3, $4, $5, $6, $7, $8)",
          values);
    } else {
      db_.exec(
          "UPDATE notebooks SET name = $3, parent_id = $4, sort_order = $5, updated_at = $6, "
          "is_deleted = $7, seq = $8 WHERE id = $1 AND account = $2",
          values);
    }
  }

  void put_tag(const Tag& tag, bool insert) override {
    const std::vector<Param> values = {
        tag.id, account_, tag.name, tag.updated_at, Param::boolean(tag.is_deleted), seq_};
    if (insert) {
      db_.exec(
          "INSERT INTO tags (id, account, name, updated_at, is_deleted, seq) "
          "VALUES ($1, $2, $3, $4, $5, $6)",
          values);
    } else {
      db_.exec(
          "UPDATE tags SET name = $3, updated_at = $4, is_deleted = $5, seq = $6 "
          "WHERE id = $1 AND account = $2",
          values);
    }
  }

  // Returns true only if the name was new for this account. An existing (account, name) keeps its
  // old content, because the conflict on the primary key is skipped.
  bool put_upload(const Upload& upload) override {
    return db_.exec(
                  "INSERT INTO uploads (account, name, content_type, data, created_at) "
                  "VALUES ($1, $2, $3, $4, $5) ON CONFLICT DO NOTHING",
                  {account_, upload.name, upload.content_type, Param::bytes(upload.data),
                   now_iso()})
               .affected() > 0;
  }

  // One timestamp and one counter value are used for every row the erase touches. Versions and
  // uploads are deleted outright, while notes, notebooks and tags become blank deleted rows, so a
  // pull with a cursor reports them as gone.
  void erase_account_data() override {
    const auto now = now_iso();
    db_.exec("DELETE FROM versions WHERE account = $1", {account_});
    db_.exec("DELETE FROM uploads WHERE account = $1", {account_});
    // `NOT purged` skips notes that were already purged, so they keep their old counter value and
    // are not sent again.
    db_.exec(
        "UPDATE notes SET notebook_id = NULL, title = '', content = '', tag_ids = '[]', "
        "is_deleted = true, purged = true, updated_at = $2, commit_id = gen_random_uuid()::text, "
        "seq = $3 WHERE account = $1 AND NOT purged",
        {account_, now, seq_});
    // Rows already blank and deleted are skipped. This is the same pair of conditions the
    // first-pull window in `changes` uses to leave erased notebooks and tags out.
    db_.exec(
        "UPDATE notebooks SET name = '', parent_id = NULL, is_deleted = true, updated_at = $2, "
        "seq = $3 WHERE account = $1 AND (NOT is_deleted OR name != '')",
        {account_, now, seq_});
    db_.exec(
        "UPDATE tags SET name = '', is_deleted = true, updated_at = $2, seq = $3 "
        "WHERE account = $1 AND (NOT is_deleted OR name != '')",
        {account_, now, seq_});
  }

 private:
  // The connection of the enclosing lease, borrowed and not owned.
  pg::Connection& db_;
  std::string account_;
  // The account's counter value for this transaction, written into the `seq` column of every row
  // this Writer stores.
  std::int64_t seq_;
};

}  // namespace

// A connection borrowed from the pool for one call; one that broke goes away with it.
class PostgresStore::Lease {
 public:
  // Every Lease must be destroyed before its store, because the destructor locks the store's mutex
  // and touches its pool.
  Lease(PostgresStore& store, std::unique_ptr<pg::Connection> db)
      : store_(store), db_(std::move(db)) {}
  Lease(const Lease&) = delete;
  Lease& operator=(const Lease&) = delete;
  // A connection that is broken, or still inside a transaction, is closed rather than pooled. Its
  // slot is freed by decrementing `open_`.
  ~Lease() {
    {
      const std::lock_guard lock(store_.mutex_);
      if (db_->reusable()) {
        store_.idle_.push_back(std::move(db_));
      } else {
        --store_.open_;
      }
    }
    // The notification is sent after the lock is released. It wakes one waiter in `lease()`, which
    // finds either an idle connection or a free slot.
    store_.returned_.notify_one();
  }
  pg::Connection& db() { return *db_; }

 private:
  PostgresStore& store_;
  std::unique_ptr<pg::Connection> db_;
};

// A zero connection limit is raised to 1. If the first connection, the migrations or the instance
// read throws, the store is never built. On success that first connection goes into the pool.
PostgresStore::PostgresStore(std::string url, std::size_t connections)
    : url_(std::move(url)), limit_(std::max<std::size_t>(1, connections)) {
  auto db = std::make_unique<pg::Connection>(url_);
  db->migrate(migrations());
  instance_ = db->exec("SELECT value FROM meta WHERE key = 'instance'").text(0, 0);
  idle_.push_back(std::move(db));
  open_ = 1;
}

PostgresStore::~PostgresStore() = default;

PostgresStore::Lease PostgresStore::lease() {
  std::unique_lock lock(mutex_);
  // This blocks until a pooled connection exists or fewer than `limit_` are open.
  returned_.wait(lock, [this] { return !idle_.empty() || open_ < limit_; });
  // After a database restart every pooled connection is closed; each is dropped here rather
  // than failing the request that would have used it.
  while (!idle_.empty()) {
    auto db = std::move(idle_.back());
    idle_.pop_back();
    // `still_open` reads only what has already arrived. A connection the server closed while idle
    // is dropped here, and its slot is freed.
    if (db->still_open()) return {*this, std::move(db)};
    --open_;
  }
  // The slot is reserved before the lock is released, so concurrent callers cannot open more than
  // `limit_` connections while this one connects.
  ++open_;
  lock.unlock();
  try {
    return {*this, std::make_unique<pg::Connection>(url_)};
  } catch (...) {
    // A failed connect gives back its reserved slot and wakes one waiter, which can then try to
    // connect itself.
    lock.lock();
    --open_;
    returned_.notify_one();
    throw;
  }
}

void PostgresStore::write(const std::string& account,
                          const std::function<void(NoteWriter&)>& body) {
  auto lease = this->lease();
  auto& db = lease.db();
  // An empty mode runs a plain BEGIN, at the server's default isolation. An exception from `body`
  // rolls back everything the Writer wrote, including the counter bump.
  pg::transaction(db, "", [&] {
    // Taking the account's next counter value locks its row until commit: the account's
    // writes, from every process, queue here and commit in counter order.
    const auto seq =
        db.exec(
              "INSERT INTO accounts (account, seq) VALUES ($1, 1) "
              "ON CONFLICT (account) DO UPDATE SET seq = accounts.seq + 1 RETURNING seq",
              {account})
            .integer(0, 0);
    Writer writer(db, account, seq);
    body(writer);
  });
}

std::vector<Notebook> PostgresStore::list_notebooks(const std::string& account) {
  auto lease = this->lease();
  // `kBytes` applies to `name` only. `sort_order` is a number and sorts numerically, and `name`
  // breaks ties byte by byte.
  return all<Notebook>(
      lease.db().exec(select(kNotebookColumns,
                             std::string("FROM notebooks WHERE account = $1 AND NOT is_deleted "
                                         "ORDER BY sort_order, name") +
                                 kBytes),
                      {account}),
      read_notebook);
}

std::vector<Note> PostgresStore::list_notes(const std::string& account, const NoteFilter& filter) {
  std::string sql = select(kNoteColumns, "FROM notes WHERE account = $1 AND NOT is_deleted");
  std::vector<Param> values = {account};
  // The root scope means notes with no notebook, and the notebook scope binds `filter.notebook_id`
  // as $2. Any other scope lists every live note of the account.
  if (filter.scope == NoteFilter::Scope::root) sql += " AND notebook_id IS NULL";
  if (filter.scope == NoteFilter::Scope::notebook) {
    sql += " AND notebook_id = $2";
    values.emplace_back(filter.notebook_id);
  }
  // Newest first. Byte order on `updated_at` follows time order as long as every value has the
  // same format, and `id` makes the order stable when timestamps are equal.
  sql += std::string(" ORDER BY updated_at") + kBytes + " DESC, id" + kBytes;
  auto lease = this->lease();
  return all<Note>(lease.db().exec(sql, values), read_note);
}

std::vector<Note> PostgresStore::list_trash(const std::string& account) {
  auto lease = this->lease();
  return all<Note>(
      lease.db().exec(
          select(kNoteColumns, std::string("FROM notes WHERE account = $1 AND is_deleted AND NOT "
                                           "purged ORDER BY updated_at") +
                                   kBytes + " DESC, id" + kBytes),
          {account}),
      read_note);
}

std::optional<Note> PostgresStore::get_note(const std::string& account, const std::string& id) {
  auto lease = this->lease();
  return find_note(lease.db(), account, id);
}

std::optional<std::vector<Version>> PostgresStore::list_versions(const std::string& account,
                                                                 const std::string& note_id) {
  auto lease = this->lease();
  auto& db = lease.db();
  // A single snapshot keeps the existence check and the version list consistent. The result is
  // nullopt when the note is missing or purged, and an empty list when it exists without versions.
  return pg::transaction(
      db, "ISOLATION LEVEL REPEATABLE READ READ ONLY",
      [&]() -> std::optional<std::vector<Version>> {
        if (!find_note(db, account, note_id)) return std::nullopt;
        return all<Version>(
            db.exec(select(kVersionColumns,
                           "FROM versions WHERE note_id = $1 AND account = $2 ORDER BY ord DESC"),
                    {note_id, account}),
            read_version);
      });
}

std::optional<Version> PostgresStore::get_version(const std::string& account,
                                                  const std::string& note_id,
                                                  const std::string& version_id) {
  auto lease = this->lease();
  return first(
      lease.db().exec(
          select(kVersionColumns, "FROM versions WHERE id = $1 AND note_id = $2 AND account = $3"),
          {version_id, note_id, account}),
      read_version);
}

std::vector<Tag> PostgresStore::list_tags(const std::string& account) {
  auto lease = this->lease();
  return all<Tag>(
      lease.db().exec(select(kTagColumns, std::string("FROM tags WHERE account = $1 AND NOT "
                                                      "is_deleted ORDER BY name") +
                                              kBytes),
                      {account}),
      read_tag);
}

Changes PostgresStore::changes(const std::string& account,
                               const std::optional<std::string>& since) {
  std::optional<std::int64_t> after;
  // The cursor is checked before a connection is leased, so a malformed one throws without taking
  // a connection.
  if (since) after = parse_cursor_seq(*since, instance_);
  auto lease = this->lease();
  auto& db = lease.db();
  // One snapshot: the account's counter and the records it covers. A writer holding a larger
  // value has not committed, so its rows and its value are both left for the next pull.
  return pg::transaction(db, "ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
    Changes changes;
    const auto counter = db.exec("SELECT seq FROM accounts WHERE account = $1", {account});
    // An account that has never written has no counter row, so its cursor ends in 0. The rows a
    // pull returns all have seq at or below this value. For example, after cursor "x.41" with the
    // counter now at 43, rows with seq 42 and 43 come back and the new cursor is "x.43".
    changes.cursor =
        instance_ + "." + std::to_string(counter.rows() > 0 ? counter.integer(0, 0) : 0);
    std::vector<Param> values = {account};
    // $2 is bound only when a cursor is given. Both window strings below reference $2 only in that
    // case.
    if (after) values.emplace_back(*after);
    // A first pull has nothing to forget, so it leaves out what is gone for good.
    const std::string notebooks_window =
        after ? " AND seq > $2" : " AND (NOT is_deleted OR name != '')";
    const std::string notes_window = after ? " AND seq > $2" : " AND NOT purged";
    changes.notebooks = all<Notebook>(
        db.exec(select(kNotebookColumns, "FROM notebooks WHERE account = $1" + notebooks_window),
                values),
        read_notebook);
    changes.tags = all<Tag>(
        db.exec(select(kTagColumns, "FROM tags WHERE account = $1" + notebooks_window), values),
        read_tag);
    changes.notes = all<Note>(
        db.exec(select(kNoteColumns, "FROM notes WHERE account = $1" + notes_window), values),
        read_note);
    return changes;
  });
}

std::optional<Upload> PostgresStore::get_upload(const std::string& account,
                                                const std::string& name) {
  auto lease = this->lease();
  // `binary` is set so `data` arrives as raw bytes for `read_upload`.
  return first(lease.db().exec("SELECT name, content_type, data FROM uploads "
                               "WHERE account = $1 AND name = $2",
                               {account, name}, true),
               read_upload);
}

Collection PostgresStore::live_collection(const std::string& account) {
  auto lease = this->lease();
  auto& db = lease.db();
  // Notebooks and notes come from one snapshot, so no note can point at a notebook created after
  // the notebook list was read.
  return pg::transaction(db, "ISOLATION LEVEL REPEATABLE READ READ ONLY", [&] {
    Collection collection;
    collection.notebooks = all<Notebook>(
        db.exec(select(kNotebookColumns, "FROM notebooks WHERE account = $1 AND NOT is_deleted"),
                {account}),
        read_notebook);
    collection.notes =
        all<Note>(db.exec(select(kNoteColumns, "FROM notes WHERE account = $1 AND NOT is_deleted"),
                          {account}),
                  read_note);
    return collection;
  });
}

std::vector<Upload> PostgresStore::uploads(const std::string& account,
                                           const std::optional<std::set<std::string>>& names) {
  auto lease = this->lease();
  auto& db = lease.db();
  // With no name set given, every upload of the account is returned in whatever order the server
  // yields, because the query has no ORDER BY.
  if (!names) {
    return all<Upload>(
        db.exec("SELECT name, content_type, data FROM uploads WHERE account = $1", {account}, true),
        read_upload);
  }
  std::vector<Upload> found;
  // One query per name, in the set's order. Names with no upload are skipped, and an empty set
  // returns an empty list without querying.
  for (const auto& name : *names) {
    if (auto upload = first(db.exec("SELECT name, content_type, data FROM uploads "
                                    "WHERE account = $1 AND name = $2",
                                    {account, name}, true),
                            read_upload)) {
      found.push_back(std::move(*upload));
    }
  }
  return found;
}

}  // namespace korvo::note
