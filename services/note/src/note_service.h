// The note service's rules between the API routes and the storage: automatic titles,
// versions, edit conflicts and the notebook tree (which never holds a cycle, whatever a
// request or an archive says). Every check that depends on stored rows runs inside the
// write transaction it guards.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "store.h"

namespace korvo::note {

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

// The answer to an edit: the stored note, or the current note when the edit was based on a
// revision that is no longer current.
struct EditResult {
  Note note;
  bool conflict = false;
};

class ArchiveSink;

struct ImportCounts {
  std::size_t notebooks = 0;
  std::size_t notes = 0;
  std::size_t images = 0;
};

class NoteService {
 public:
  explicit NoteService(NoteStore& store) : store_(store) {}

  std::vector<Notebook> list_notebooks(const std::string& account);
  Notebook create_notebook(const std::string& account, const std::string& name,
                           const std::optional<std::string>& parent_id);
  Notebook update_notebook(const std::string& account, const std::string& id,
                           const std::string& name, double sort_order,
                           const std::optional<std::string>& parent_id);
  // Marks the notebook and its subtree deleted and moves their notes to the trash.
  void delete_notebook(const std::string& account, const std::string& id);

  std::vector<Note> list_notes(const std::string& account, const NoteFilter& filter);
  std::vector<Note> list_trash(const std::string& account);
  std::optional<Note> get_note(const std::string& account, const std::string& id);
  // Returns the existing note when the account already has one under that id.
  Note create_note(const std::string& account, const NewNote& note);
  EditResult update_note(const std::string& account, const std::string& id, const NoteEdit& edit);
  // A blank title switches the note back to its automatic title.
  Note rename_note(const std::string& account, const std::string& id, const std::string& title);
  Note move_note(const std::string& account, const std::string& id,
                 const std::optional<std::string>& notebook_id);
  Note set_format(const std::string& account, const std::string& id, const std::string& format);
  void delete_note(const std::string& account, const std::string& id);
  Note restore_note(const std::string& account, const std::string& id);
  void purge_note(const std::string& account, const std::string& id);

  std::vector<Version> list_versions(const std::string& account, const std::string& note_id);
  std::optional<Version> get_version(const std::string& account, const std::string& note_id,
                                     const std::string& version_id);
  Note restore_version(const std::string& account, const std::string& note_id,
                       const std::string& version_id);

  std::vector<Tag> list_tags(const std::string& account);
  Tag create_tag(const std::string& account, const std::string& name);
  void delete_tag(const std::string& account, const std::string& id);

  Changes changes(const std::string& account, const std::optional<std::string>& since);

  void put_upload(const std::string& account, const Upload& upload);
  std::optional<Upload> get_upload(const std::string& account, const std::string& name);

  // The live notebooks and notes and every image; with a notebook id, that subtree and the
  // images its notes refer to.
  Collection export_collection(const std::string& account,
                               const std::optional<std::string>& notebook_id);
  // Adds the collection under fresh ids, all or nothing.
  ImportCounts import_collection(const std::string& account, const Collection& data);
  // The same for what `unpack` hands to its sink, stored as it comes inside the one write, so
  // an archive is never held whole in memory; whatever `unpack` throws undoes all of it.
  ImportCounts import_archive(const std::string& account,
                              const std::function<void(ArchiveSink&)>& unpack);

  void delete_account_data(const std::string& account);

 private:
  template <typename Body>
  auto write(const std::string& account, Body body);

  NoteStore& store_;
};

}  // namespace korvo::note
