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

  void write(const std::string& account, const std::function<void(NoteWriter&)>& body) override;

  std::vector<Notebook> list_notebooks(const std::string& account) override;
  std::vector<Note> list_notes(const std::string& account, const NoteFilter& filter) override;
  std::vector<Note> list_trash(const std::string& account) override;
  std::optional<Note> get_note(const std::string& account, const std::string& id) override;
  std::optional<std::vector<Version>> list_versions(const std::string& account,
                                                    const std::string& note_id) override;
  std::optional<Version> get_version(const std::string& account, const std::string& note_id,
                                     const std::string& version_id) override;
  std::vector<Tag> list_tags(const std::string& account) override;
  Changes changes(const std::string& account, const std::optional<std::string>& since) override;
  std::optional<Upload> get_upload(const std::string& account, const std::string& name) override;
  Collection live_collection(const std::string& account) override;
  std::vector<Upload> uploads(const std::string& account,
                              const std::optional<std::set<std::string>>& names) override;

 private:
  class Reader;
  Reader read();

  std::mutex write_mutex_;
  std::unique_ptr<SqliteConnection> writer_;
  std::mutex pool_mutex_;
  std::condition_variable pool_cv_;
  std::vector<std::unique_ptr<SqliteConnection>> pool_;
  std::string instance_;  // random per database file; cursors of another file are refused
};

}  // namespace korvo::note
