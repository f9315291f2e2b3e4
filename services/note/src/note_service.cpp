#include "note_service.h"

#include <cmath>
#include <type_traits>
#include <unordered_map>
#include <unordered_set>

#include "archive.h"
#include "images.h"
#include "text.h"

namespace korvo::note {
namespace {

constexpr std::size_t kMaxVersionsPerNote = 200;
constexpr std::size_t kMaxNameLength = 255;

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

Note require_note(NoteWriter& writer, const std::string& id) {
  auto note = writer.find_note(id);
  if (!note) throw note_not_found();
  return std::move(*note);
}

// The notebook tree of one account as parent links. Walks over it keep a visited set, so
// even a loop left in old data ends them instead of spinning.
class Tree {
 public:
  explicit Tree(const std::vector<Notebook>& notebooks) {
    for (const auto& notebook : notebooks) {
      parent_[notebook.id] = notebook.parent_id;
      if (notebook.parent_id) children_[*notebook.parent_id].push_back(notebook.id);
    }
  }

  // True when `ancestor` is `id` or lies on the way from `id` up to the top.
  [[nodiscard]] bool reaches(const std::string& id, const std::string& ancestor) const {
    std::unordered_set<std::string> seen;
    std::optional<std::string> at = id;
    while (at && seen.insert(*at).second) {
      if (*at == ancestor) return true;
      const auto it = parent_.find(*at);
      if (it == parent_.end()) return false;
      at = it->second;
    }
    return false;
  }

  // `root` and every notebook below it, parents before children, each once.
  [[nodiscard]] std::vector<std::string> subtree(const std::string& root) const {
    std::vector<std::string> ids = {root};
    std::unordered_set<std::string> seen = {root};
    for (std::size_t i = 0; i < ids.size(); ++i) {
      const auto it = children_.find(ids[i]);
      if (it == children_.end()) continue;
      for (const auto& child : it->second) {
        if (seen.insert(child).second) ids.push_back(child);
      }
    }
    return ids;
  }

 private:
  std::unordered_map<std::string, std::optional<std::string>> parent_;
  std::unordered_map<std::string, std::vector<std::string>> children_;
};

// Notebook ids of an archive mapped to fresh ones; refuses an archive whose folders name
// themselves (or each other, round) as parents, or use one id twice.
std::unordered_map<std::string, std::string> fresh_notebook_ids(
    const std::vector<Notebook>& notebooks) {
  std::unordered_map<std::string, std::string> ids;
  for (const auto& notebook : notebooks) {
    if (!ids.emplace(notebook.id, new_uuid()).second) {
      throw StoreError(StoreError::Kind::invalid, "The archive names one folder twice.");
    }
  }
  const Tree tree(notebooks);
  for (const auto& notebook : notebooks) {
    if (notebook.parent_id && tree.reaches(*notebook.parent_id, notebook.id)) {
      throw StoreError(StoreError::Kind::invalid, "The archive puts a folder inside itself.");
    }
  }
  return ids;
}

}  // namespace

template <typename Body>
auto NoteService::write(const std::string& account, Body body) {
  using Result = std::invoke_result_t<Body&, NoteWriter&>;
  if constexpr (std::is_void_v<Result>) {
    store_.write(account, body);
  } else {
    std::optional<Result> result;
    store_.write(account, [&](NoteWriter& writer) { result.emplace(body(writer)); });
    return std::move(*result);
  }
}

// --- notebooks

std::vector<Notebook> NoteService::list_notebooks(const std::string& account) {
  return store_.list_notebooks(account);
}

Notebook NoteService::create_notebook(const std::string& account, const std::string& name,
                                      const std::optional<std::string>& parent_id) {
  const auto clean = checked_name(name, "Notebook");
  return write(account, [&](NoteWriter& writer) {
    if (parent_id && !writer.find_live_notebook(*parent_id)) {
      throw StoreError(StoreError::Kind::invalid, "Parent notebook not found.");
    }
    Notebook notebook{new_uuid(), clean, parent_id, 0, now_iso(), false};
    writer.put_notebook(notebook, true);
    return notebook;
  });
}

Notebook NoteService::update_notebook(const std::string& account, const std::string& id,
                                      const std::string& name, double sort_order,
                                      const std::optional<std::string>& parent_id) {
  const auto clean = checked_name(name, "Notebook");
  if (!std::isfinite(sort_order)) {
    throw StoreError(StoreError::Kind::invalid, "sortOrder must be a number.");
  }
  return write(account, [&](NoteWriter& writer) {
    auto notebook = writer.find_live_notebook(id);
    if (!notebook) throw notebook_not_found();
    if (parent_id) {
      if (!writer.find_live_notebook(*parent_id)) {
        throw StoreError(StoreError::Kind::invalid, "Parent notebook not found.");
      }
      if (Tree(writer.live_notebooks()).reaches(*parent_id, id)) {
        throw StoreError(StoreError::Kind::invalid,
                         "A notebook cannot be moved into itself or its subfolders.");
      }
    }
    notebook->name = clean;
    notebook->sort_order = sort_order;
    notebook->parent_id = parent_id;
    notebook->updated_at = now_iso();
    writer.put_notebook(*notebook, false);
    return *notebook;
  });
}

void NoteService::delete_notebook(const std::string& account, const std::string& id) {
  write(account, [&](NoteWriter& writer) {
    const auto deleted = writer.notebook_deleted(id);
    if (!deleted) throw notebook_not_found();
    if (*deleted) return;  // a repeated delete changes nothing
    const auto notebooks = writer.live_notebooks();
    std::unordered_map<std::string, const Notebook*> by_id;
    for (const auto& notebook : notebooks) by_id[notebook.id] = &notebook;
    const auto now = now_iso();
    for (const auto& notebook_id : Tree(notebooks).subtree(id)) {
      auto notebook = *by_id.at(notebook_id);
      notebook.is_deleted = true;
      notebook.updated_at = now;
      writer.put_notebook(notebook, false);
      for (auto& note : writer.live_notes_in(notebook_id)) {
        note.is_deleted = true;
        writer.put_note(note, false);
      }
    }
  });
}

// --- notes

std::vector<Note> NoteService::list_notes(const std::string& account, const NoteFilter& filter) {
  return store_.list_notes(account, filter);
}

std::vector<Note> NoteService::list_trash(const std::string& account) {
  return store_.list_trash(account);
}

std::optional<Note> NoteService::get_note(const std::string& account, const std::string& id) {
  return store_.get_note(account, id);
}

Note NoteService::create_note(const std::string& account, const NewNote& input) {
  check_format(input.format);
  if (input.id && !is_uuid(*input.id)) {
    throw StoreError(StoreError::Kind::invalid, "Note id must be a UUID.");
  }
  const auto automatic = automatic_title(input.content);
  return write(account, [&](NoteWriter& writer) {
    Note note;
    note.id = input.id.value_or(new_uuid());
    if (const auto owner = writer.note_owner(note.id)) {
      // A retried create gets the note it made; any other use of the id is refused alike,
      // whoever holds it, so the answer reveals nothing about another account.
      if (owner->account == account && !owner->purged) return require_note(writer, note.id);
      throw StoreError(StoreError::Kind::invalid, "This note id cannot be used.");
    }
    // A notebook deleted meanwhile (or never there) leaves the note at the root, not lost.
    if (input.notebook_id && writer.find_live_notebook(*input.notebook_id)) {
      note.notebook_id = input.notebook_id;
    }
    note.title_manual =
        input.title_manual.value_or(!is_blank(input.title) && input.title != automatic);
    note.title = note.title_manual || !is_blank(input.title) ? input.title : automatic;
    note.format = input.format;
    note.content = input.content;
    writer.put_note(note, true);
    return note;
  });
}

EditResult NoteService::update_note(const std::string& account, const std::string& id,
                                    const NoteEdit& edit) {
  return write(account, [&](NoteWriter& writer) {
    auto note = require_note(writer, id);
    // Any change since the base is a conflict, a rename or move included: the edit carries the
    // whole note (title too), so accepting it would silently undo the other change.
    if (edit.base_commit_id && *edit.base_commit_id != note.commit_id) {
      return EditResult{std::move(note), true};
    }
    if (note.content != edit.content) writer.keep_version(note, kMaxVersionsPerNote);
    note.title = edit.title;
    note.content = edit.content;
    if (edit.title_manual) note.title_manual = *edit.title_manual;
    if (edit.tag_ids) note.tag_ids = *edit.tag_ids;
    writer.put_note(note, false);
    return EditResult{std::move(note), false};
  });
}

Note NoteService::rename_note(const std::string& account, const std::string& id,
                              const std::string& title) {
  return write(account, [&](NoteWriter& writer) {
    auto note = require_note(writer, id);
    note.title_manual = !is_blank(title);
    note.title = note.title_manual ? title : automatic_title(note.content);
    writer.put_note(note, false);
    return note;
  });
}

Note NoteService::move_note(const std::string& account, const std::string& id,
                            const std::optional<std::string>& notebook_id) {
  return write(account, [&](NoteWriter& writer) {
    auto note = require_note(writer, id);
    if (notebook_id && !writer.find_live_notebook(*notebook_id)) {
      throw StoreError(StoreError::Kind::invalid, "Notebook not found.");
    }
    note.notebook_id = notebook_id;
    writer.put_note(note, false);
    return note;
  });
}

Note NoteService::set_format(const std::string& account, const std::string& id,
                             const std::string& format) {
  check_format(format);
  return write(account, [&](NoteWriter& writer) {
    auto note = require_note(writer, id);
    note.format = format;
    writer.put_note(note, false);
    return note;
  });
}

void NoteService::delete_note(const std::string& account, const std::string& id) {
  write(account, [&](NoteWriter& writer) {
    auto note = require_note(writer, id);
    if (note.is_deleted) return;
    note.is_deleted = true;
    writer.put_note(note, false);
  });
}

Note NoteService::restore_note(const std::string& account, const std::string& id) {
  return write(account, [&](NoteWriter& writer) {
    auto note = require_note(writer, id);
    if (!note.is_deleted) return note;
    note.is_deleted = false;
    // Its notebook may have gone to the trash with it; the note then comes back at the root.
    if (note.notebook_id && !writer.find_live_notebook(*note.notebook_id)) {
      note.notebook_id.reset();
    }
    writer.put_note(note, false);
    return note;
  });
}

void NoteService::purge_note(const std::string& account, const std::string& id) {
  write(account, [&](NoteWriter& writer) {
    const auto owner = writer.note_owner(id);
    if (!owner || owner->account != account) throw note_not_found();
    if (!owner->purged) writer.purge_note(id);
  });
}

// --- versions

std::vector<Version> NoteService::list_versions(const std::string& account,
                                                const std::string& note_id) {
  auto versions = store_.list_versions(account, note_id);
  if (!versions) throw note_not_found();
  return std::move(*versions);
}

std::optional<Version> NoteService::get_version(const std::string& account,
                                                const std::string& note_id,
                                                const std::string& version_id) {
  return store_.get_version(account, note_id, version_id);
}

Note NoteService::restore_version(const std::string& account, const std::string& note_id,
                                  const std::string& version_id) {
  return write(account, [&](NoteWriter& writer) {
    auto note = require_note(writer, note_id);
    const auto version = writer.find_version(note_id, version_id);
    if (!version) throw StoreError(StoreError::Kind::not_found, "Version not found.");
    writer.keep_version(note, kMaxVersionsPerNote);
    note.content = version->content;
    if (!note.title_manual) note.title = automatic_title(version->content);
    writer.put_note(note, false);
    return note;
  });
}

// --- tags

std::vector<Tag> NoteService::list_tags(const std::string& account) {
  return store_.list_tags(account);
}

Tag NoteService::create_tag(const std::string& account, const std::string& name) {
  const auto clean = checked_name(name, "Tag");
  return write(account, [&](NoteWriter& writer) {
    if (auto existing = writer.find_live_tag_named(clean)) return *existing;
    Tag tag{new_uuid(), clean, now_iso(), false};
    writer.put_tag(tag, true);
    return tag;
  });
}

void NoteService::delete_tag(const std::string& account, const std::string& id) {
  write(account, [&](NoteWriter& writer) {
    auto tag = writer.find_tag(id);
    if (!tag) throw StoreError(StoreError::Kind::not_found, "Tag not found.");
    if (tag->is_deleted) return;
    tag->is_deleted = true;
    tag->updated_at = now_iso();
    writer.put_tag(*tag, false);
  });
}

// --- sync, images, archives, account data

Changes NoteService::changes(const std::string& account, const std::optional<std::string>& since) {
  return store_.changes(account, since);
}

void NoteService::put_upload(const std::string& account, const Upload& upload) {
  write(account, [&](NoteWriter& writer) { writer.put_upload(upload); });
}

std::optional<Upload> NoteService::get_upload(const std::string& account, const std::string& name) {
  return store_.get_upload(account, name);
}

Collection NoteService::export_collection(const std::string& account,
                                          const std::optional<std::string>& notebook_id) {
  auto all = store_.live_collection(account);
  if (!notebook_id) {
    all.uploads = store_.uploads(account, std::nullopt);
    return all;
  }
  std::unordered_map<std::string, const Notebook*> by_id;
  for (const auto& notebook : all.notebooks) by_id[notebook.id] = &notebook;
  if (!by_id.contains(*notebook_id)) throw notebook_not_found();

  Collection part;
  const auto ids = Tree(all.notebooks).subtree(*notebook_id);
  for (const auto& id : ids) part.notebooks.push_back(*by_id.at(id));
  part.notebooks.front().parent_id.reset();  // the exported notebook is the archive's top folder
  const std::unordered_set<std::string> inside(ids.begin(), ids.end());
  std::set<std::string> names;
  for (auto& note : all.notes) {
    if (!note.notebook_id || !inside.contains(*note.notebook_id)) continue;
    names.merge(upload_names_in(note.content));
    part.notes.push_back(std::move(note));
  }
  part.uploads = store_.uploads(account, names);
  return part;
}

namespace {

// Stores each part of an archive under fresh ids as it is unpacked.
class Importer final : public ArchiveSink {
 public:
  explicit Importer(NoteWriter& writer) : writer_(writer), now_(now_iso()) {}

  void notebooks(std::vector<Notebook> sources) override {
    new_ids_ = fresh_notebook_ids(sources);
    for (const auto& source : sources) {
      Notebook notebook{new_ids_.at(source.id),
                        checked_name(source.name, "Notebook"),
                        std::nullopt,
                        std::isfinite(source.sort_order) ? source.sort_order : 0,
                        now_,
                        false};
      if (source.parent_id) {
        if (const auto it = new_ids_.find(*source.parent_id); it != new_ids_.end()) {
          notebook.parent_id = it->second;
        }
      }
      writer_.put_notebook(notebook, true);
      ++counts.notebooks;
    }
  }

  void note(Note note) override {
    check_format(note.format);
    note.id = new_uuid();
    if (note.notebook_id) {
      const auto it = new_ids_.find(*note.notebook_id);
      note.notebook_id = it == new_ids_.end() ? std::nullopt : std::optional(it->second);
    }
    if (!note.title_manual) note.title = automatic_title(note.content);
    note.is_deleted = false;
    note.purged = false;
    note.tag_ids.clear();  // tag ids belong to the exporting account
    writer_.put_note(note, true);
    ++counts.notes;
  }

  void image(Upload upload) override { counts.images += writer_.put_upload(upload) ? 1 : 0; }

  ImportCounts counts;

 private:
  NoteWriter& writer_;
  std::string now_;
  std::unordered_map<std::string, std::string> new_ids_;
};

}  // namespace

ImportCounts NoteService::import_archive(const std::string& account,
                                         const std::function<void(ArchiveSink&)>& unpack) {
  return write(account, [&](NoteWriter& writer) {
    Importer importer(writer);
    unpack(importer);
    return importer.counts;
  });
}

ImportCounts NoteService::import_collection(const std::string& account, const Collection& data) {
  return import_archive(account, [&](ArchiveSink& sink) {
    sink.notebooks(data.notebooks);
    for (const auto& note : data.notes) sink.note(note);
    for (const auto& upload : data.uploads) sink.image(upload);
  });
}

void NoteService::delete_account_data(const std::string& account) {
  write(account, [](NoteWriter& writer) { writer.erase_account_data(); });
}

}  // namespace korvo::note
