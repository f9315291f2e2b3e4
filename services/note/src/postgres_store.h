// The shared store: one PostgreSQL database that several korvo-note processes use at once.
// Each account has its own change counter in its `accounts` row. A write transaction bumps
// it first, which locks the row until commit, so the writes of one account run one after
// another (other accounts never wait) and their counter values commit in order. A pull reads
// the counter and the records in one REPEATABLE READ snapshot: every value up to the counter
// it reads has committed, so a cursor never skips a change, whichever process wrote it.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "postgres.h"
#include "store.h"

namespace korvo::note {

class PostgresStore final : public NoteStore {
 public:
  // `url` is a libpq URL (postgres://…); at most `connections` are open at once.
  PostgresStore(std::string url, std::size_t connections);
  ~PostgresStore() override;
  PostgresStore(const PostgresStore&) = delete;
  PostgresStore& operator=(const PostgresStore&) = delete;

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
  class Lease;
  Lease lease();

  std::string url_;
  std::size_t limit_;
  std::mutex mutex_;
  std::condition_variable returned_;
  std::vector<std::unique_ptr<pg::Connection>> idle_;
  std::size_t open_ = 0;
  std::string instance_;  // random per database; cursors of another database start over
};

}  // namespace korvo::note
