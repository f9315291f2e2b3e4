// The storage interface of the note service. Every operation is scoped to one account: a
// record of another account behaves exactly as a record that does not exist.
#pragma once

#include <optional>
#include <stdexcept>
#include <string>
#include <variant>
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

struct NewNote {
  std::optional<std::string> id;  // the client's id; a fresh one when absent
  std::optional<std::string> notebook_id;
  std::string title;
  std::optional<bool> title_manual;  // derived from title and content when absent
  std::string format = "txt";
  std::string content;
};

struct NoteEdit {
  std::string title;
  std::string content;
  std::optional<std::vector<std::string>> tag_ids;  // kept when absent
  std::optional<bool> title_manual;                 // kept when absent
  std::optional<std::string> base_commit_id;        // unchecked when absent
};

// Which live notes a list holds.
struct NoteFilter {
  enum class Scope { all, root, notebook } scope = Scope::all;
  std::string notebook_id;
};

// The answer to an edit: the stored note, or the current note when the edit was based on a
// revision whose content has changed since.
struct EditResult {
  Note note;
  bool conflict = false;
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

struct ImportCounts {
  std::size_t notebooks = 0;
  std::size_t notes = 0;
  std::size_t images = 0;
};

class NoteStore {
 public:
  virtual ~NoteStore() = default;

  virtual std::vector<Notebook> list_notebooks(const std::string& account) = 0;
  virtual Notebook create_notebook(const std::string& account, const std::string& name,
                                   const std::optional<std::string>& parent_id) = 0;
  virtual Notebook update_notebook(const std::string& account, const std::string& id,
                                   const std::string& name, double sort_order,
                                   const std::optional<std::string>& parent_id) = 0;
  // Marks the notebook and its subtree deleted and moves their notes to the trash.
  virtual void delete_notebook(const std::string& account, const std::string& id) = 0;

  virtual std::vector<Note> list_notes(const std::string& account, const NoteFilter& filter) = 0;
  virtual std::vector<Note> list_trash(const std::string& account) = 0;
  virtual std::optional<Note> get_note(const std::string& account, const std::string& id) = 0;
  // Returns the existing note when the account already has one under that id.
  virtual Note create_note(const std::string& account, const NewNote& note) = 0;
  virtual EditResult update_note(const std::string& account, const std::string& id,
                                 const NoteEdit& edit) = 0;
  // A blank title switches the note back to its automatic title.
  virtual Note rename_note(const std::string& account, const std::string& id,
                           const std::string& title) = 0;
  virtual Note move_note(const std::string& account, const std::string& id,
                         const std::optional<std::string>& notebook_id) = 0;
  virtual Note set_format(const std::string& account, const std::string& id,
                          const std::string& format) = 0;
  virtual void delete_note(const std::string& account, const std::string& id) = 0;
  virtual Note restore_note(const std::string& account, const std::string& id) = 0;
  virtual void purge_note(const std::string& account, const std::string& id) = 0;

  virtual std::vector<Version> list_versions(const std::string& account,
                                             const std::string& note_id) = 0;
  virtual std::optional<Version> get_version(const std::string& account, const std::string& note_id,
                                             const std::string& version_id) = 0;
  virtual Note restore_version(const std::string& account, const std::string& note_id,
                               const std::string& version_id) = 0;

  virtual std::vector<Tag> list_tags(const std::string& account) = 0;
  virtual Tag create_tag(const std::string& account, const std::string& name) = 0;
  virtual void delete_tag(const std::string& account, const std::string& id) = 0;

  // Everything of the account (no cursor) or every record changed after `since`. A cursor
  // of another database (the data folder was replaced) gives everything again; a malformed
  // one is refused as invalid.
  virtual Changes changes(const std::string& account, const std::optional<std::string>& since) = 0;

  virtual void put_upload(const std::string& account, const Upload& upload) = 0;
  virtual std::optional<Upload> get_upload(const std::string& account, const std::string& name) = 0;

  // The live notebooks and notes and every image; with a notebook id, that subtree and the
  // images its notes refer to.
  virtual Collection export_collection(const std::string& account,
                                       const std::optional<std::string>& notebook_id) = 0;
  // Adds the collection under fresh ids, all or nothing.
  virtual ImportCounts import_collection(const std::string& account, const Collection& data) = 0;

  virtual void delete_account_data(const std::string& account) = 0;
};

}  // namespace korvo::note
