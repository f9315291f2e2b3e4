// The embedded store: one SQLite database (WAL) in the data folder. Writes go through one
// connection under a mutex, so every write transaction takes the next value of one counter
// and stamps the rows it changes with it; reads use a small pool of connections, each read
// seeing one committed snapshot. A sync cursor is that counter, which is why a pull can never
// skip a change committed while it ran.
#pragma once

#include <condition_variable>
#include <filesystem>
#include <memory>
#include <mutex>
#include <vector>

#include "store.h"

namespace korvo::note {

class SqliteConnection;

class SqliteStore final : public NoteStore {
 public:
  explicit SqliteStore(const std::filesystem::path& file, std::size_t readers = 4);
  ~SqliteStore() override;
  SqliteStore(const SqliteStore&) = delete;
  SqliteStore& operator=(const SqliteStore&) = delete;

  std::vector<Notebook> list_notebooks(const std::string& account) override;
  Notebook create_notebook(const std::string& account, const std::string& name,
                           const std::optional<std::string>& parent_id) override;
  Notebook update_notebook(const std::string& account, const std::string& id,
                           const std::string& name, double sort_order,
                           const std::optional<std::string>& parent_id) override;
  void delete_notebook(const std::string& account, const std::string& id) override;

  std::vector<Note> list_notes(const std::string& account, const NoteFilter& filter) override;
  std::vector<Note> list_trash(const std::string& account) override;
  std::optional<Note> get_note(const std::string& account, const std::string& id) override;
  Note create_note(const std::string& account, const NewNote& note) override;
  EditResult update_note(const std::string& account, const std::string& id,
                         const NoteEdit& edit) override;
  Note rename_note(const std::string& account, const std::string& id,
                   const std::string& title) override;
  Note move_note(const std::string& account, const std::string& id,
                 const std::optional<std::string>& notebook_id) override;
  Note set_format(const std::string& account, const std::string& id,
                  const std::string& format) override;
  void delete_note(const std::string& account, const std::string& id) override;
  Note restore_note(const std::string& account, const std::string& id) override;
  void purge_note(const std::string& account, const std::string& id) override;

  std::vector<Version> list_versions(const std::string& account,
                                     const std::string& note_id) override;
  std::optional<Version> get_version(const std::string& account, const std::string& note_id,
                                     const std::string& version_id) override;
  Note restore_version(const std::string& account, const std::string& note_id,
                       const std::string& version_id) override;

  std::vector<Tag> list_tags(const std::string& account) override;
  Tag create_tag(const std::string& account, const std::string& name) override;
  void delete_tag(const std::string& account, const std::string& id) override;

  Changes changes(const std::string& account, const std::optional<std::string>& since) override;

  void put_upload(const std::string& account, const Upload& upload) override;
  std::optional<Upload> get_upload(const std::string& account, const std::string& name) override;

  Collection export_collection(const std::string& account,
                               const std::optional<std::string>& notebook_id) override;
  ImportCounts import_collection(const std::string& account, const Collection& data) override;

  void delete_account_data(const std::string& account) override;

 private:
  class Reader;
  Reader read();
  // Runs `body(db, seq)` in one write transaction stamped with the next sequence value.
  template <typename Body>
  auto write(Body body);

  std::mutex write_mutex_;
  std::unique_ptr<SqliteConnection> writer_;
  std::mutex pool_mutex_;
  std::condition_variable pool_cv_;
  std::vector<std::unique_ptr<SqliteConnection>> pool_;
  std::string instance_;  // random per database file; cursors of another file are refused
};

}  // namespace korvo::note
