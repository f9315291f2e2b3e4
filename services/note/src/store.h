// The storage interface of the note service: rows in and rows out, scoped to one account (a
// record of another account behaves exactly as a record that does not exist). The rules
// (titles, versions, conflicts, the notebook tree) live in NoteService above it.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <set>
#include <stdexcept>
#include <string>
#include <vector>

#include "records.h"

namespace korvo::note {

// A refusal the client should see: not found (404) or invalid input (400). The message is
// shown to users as it stands.
class StoreError : public std::runtime_error {
 public:
  enum class Kind { not_found, invalid };
  StoreError(Kind kind, const std::string& message) : std::runtime_error(message), kind_(kind) {}
  [[nodiscard]] Kind kind() const { return kind_; }

 private:
  Kind kind_;
};

// Which live notes a list holds.
struct NoteFilter {
  enum class Scope { all, root, notebook } scope = Scope::all;
  std::string notebook_id;
};

struct Changes {
  std::vector<Notebook> notebooks;
  std::vector<Tag> tags;
  std::vector<Note> notes;
  std::string cursor;
};

// A whole collection or one notebook's part of it, as archives carry it.
struct Collection {
  std::vector<Notebook> notebooks;
  std::vector<Note> notes;
  std::vector<Upload> uploads;
};

// Who holds a note id, whichever account that is.
struct NoteOwner {
  std::string account;
  bool purged = false;
};

// One write transaction of one account. Every row it writes is stamped with the
// transaction's place in the change sequence, which is what sync cursors count.
class NoteWriter {
 public:
  virtual ~NoteWriter() = default;

  // A note of this account that is not purged.
  virtual std::optional<Note> find_note(const std::string& id) = 0;
  virtual std::optional<NoteOwner> note_owner(const std::string& id) = 0;
  virtual std::optional<Notebook> find_live_notebook(const std::string& id) = 0;
  // Whether the account has the notebook at all, deleted or not.
  virtual std::optional<bool> notebook_deleted(const std::string& id) = 0;
  // The account's live notebooks, for checks on the whole tree.
  virtual std::vector<Notebook> live_notebooks() = 0;
  virtual std::vector<Note> live_notes_in(const std::string& notebook_id) = 0;
  virtual std::optional<Version> find_version(const std::string& note_id,
                                              const std::string& version_id) = 0;
  virtual std::optional<Tag> find_tag(const std::string& id) = 0;
  virtual std::optional<Tag> find_live_tag_named(const std::string& name) = 0;

  // Stores every field of `note`, giving it a fresh revision and time.
  virtual void put_note(Note& note, bool insert) = 0;
  // Drops content, tags and versions and leaves a tombstone that sync carries.
  virtual void purge_note(const std::string& id) = 0;
  // Keeps `note`'s title and text as a version; only the newest `keep` stay.
  virtual void keep_version(const Note& note, std::size_t keep) = 0;
  virtual void put_notebook(const Notebook& notebook, bool insert) = 0;
  virtual void put_tag(const Tag& tag, bool insert) = 0;
  // False when the account already has an image of that name.
  virtual bool put_upload(const Upload& upload) = 0;
  // Removes versions and images and turns every note, notebook and tag into a deletion
  // marker without content, so other devices learn through sync that they are gone.
  virtual void erase_account_data() = 0;
};

class NoteStore {
 public:
  virtual ~NoteStore() = default;

  // Runs `body` in one write transaction of `account`: all of it is stored, or nothing.
  virtual void write(const std::string& account, const std::function<void(NoteWriter&)>& body) = 0;

  virtual std::vector<Notebook> list_notebooks(const std::string& account) = 0;
  virtual std::vector<Note> list_notes(const std::string& account, const NoteFilter& filter) = 0;
  virtual std::vector<Note> list_trash(const std::string& account) = 0;
  virtual std::optional<Note> get_note(const std::string& account, const std::string& id) = 0;
  // Newest first; nullopt when the account has no such note.
  virtual std::optional<std::vector<Version>> list_versions(const std::string& account,
                                                            const std::string& note_id) = 0;
  virtual std::optional<Version> get_version(const std::string& account, const std::string& note_id,
                                             const std::string& version_id) = 0;
  virtual std::vector<Tag> list_tags(const std::string& account) = 0;

  // Everything of the account (no cursor) or every record changed after `since`. A cursor
  // of another database (the data folder was replaced) gives everything again; a malformed
  // one is refused as invalid.
  virtual Changes changes(const std::string& account, const std::optional<std::string>& since) = 0;

  virtual std::optional<Upload> get_upload(const std::string& account, const std::string& name) = 0;
  // The live notebooks and notes, read in one snapshot (no images).
  virtual Collection live_collection(const std::string& account) = 0;
  // Every image of the account, or those of the given names.
  virtual std::vector<Upload> uploads(const std::string& account,
                                      const std::optional<std::set<std::string>>& names) = 0;
};

}  // namespace korvo::note
