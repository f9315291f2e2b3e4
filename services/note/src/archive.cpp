/*
 * Converts a collection to and from a ZIP archive held in memory, through libzip. Writing walks
 * the notebooks parent first to lay them out as folders, gives every note a file name unique in
 * its folder ignoring case, puts uploads under the images folder and adds the manifest last.
 * Reading first indexes every entry by name, checking the entry count and each path, then either
 * follows the manifest or, without one, makes notebooks from folders and notes from .md and .txt
 * files. Entries are unpacked one at a time through ZipReader, which checks declared sizes against
 * the limits before reading, and each result goes straight to the sink.
 */
#include "archive.h"

#include <zip.h>

#include <algorithm>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <nlohmann/json.hpp>
#include <set>
#include <unordered_map>

#include "images.h"

namespace korvo::note {
namespace {

constexpr const char* kManifest = "korvonote.json";
constexpr const char* kImages = "images";
// Limit in bytes, not characters, for one cleaned name before any " (n)" suffix or extension is
// added.
constexpr std::size_t kMaxFileName = 120;

// Deleters that let unique_ptr release libzip objects; ArchiveDiscard closes an archive without
// writing pending changes.
struct SourceFree {
  void operator()(zip_source_t* source) const { zip_source_free(source); }
};
struct ArchiveDiscard {
  void operator()(zip_t* archive) const { zip_discard(archive); }
};
struct FileClose {
  void operator()(zip_file_t* file) const { zip_fclose(file); }
};

// Each byte goes through unsigned char so std::tolower stays defined for bytes above 0x7F.
std::string lower(std::string text) {
  std::transform(text.begin(), text.end(), text.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return text;
}

// A name that is safe as one path segment on every desktop system.
std::string safe_segment(const std::string& name, const std::string& fallback) {
  std::string out;
  for (const char c : name) {
    const auto u = static_cast<unsigned char>(c);
    // Control bytes below 0x20 and characters reserved in Windows or Unix paths become
    // underscores; every other byte, UTF-8 included, passes through.
    out.push_back(
        u < 0x20 || std::string_view("/\\:*?\"<>|").find(c) != std::string_view::npos ? '_' : c);
  }
  while (!out.empty() && (out.back() == ' ' || out.back() == '.')) out.pop_back();
  while (!out.empty() && (out.front() == ' ' || out.front() == '.')) out.erase(0, 1);
  // Leading and trailing spaces and dots are gone by here, so "." and ".." end up empty and take
  // the fallback; only longer names are cut, to kMaxFileName bytes.
  if (out.size() > kMaxFileName) {
    out.resize(kMaxFileName);
    // Do not leave half a UTF-8 sequence at the cut.
    while (!out.empty() && (static_cast<unsigned char>(out.back()) & 0xC0) == 0x80) out.pop_back();
    // Once the continuation bytes are dropped, a remaining lead byte (0xC0 and up) has lost its
    // tail and goes too. The last character is thus dropped whole even if the cut left it
    // complete.
    if (!out.empty() && static_cast<unsigned char>(out.back()) >= 0xC0) out.pop_back();
  }
  // An empty result, such as a title made only of dots, yields the caller's fallback, for example
  // "Untitled".
  return out.empty() ? fallback : out;
}

// Gives each entry of one folder a distinct name, ignoring letter case.
class NameSet {
 public:
  std::string claim(const std::string& stem, const std::string& extension) {
    std::string candidate = stem + extension;
    for (int n = 2; !taken_.insert(lower(candidate)).second; ++n) {
      candidate = stem;
      candidate.append(" (").append(std::to_string(n)).append(")").append(extension);
    }
    return candidate;
  }

 private:
  // Lowercased names already handed out in this folder.
  std::set<std::string> taken_;
};

// Builds an archive in a growable libzip memory buffer: add entries, then call finish once to get
// the bytes.
class ZipWriter {
 public:
  ZipWriter() {
    zip_error_t error;
    zip_error_init(&error);
    // Starts as an empty buffer source; the archive writes into it when it is closed.
    source_.reset(zip_source_buffer_create(nullptr, 0, 0, &error));
    if (!source_) throw std::runtime_error("cannot create archive buffer");
    archive_.reset(zip_open_from_source(source_.get(), ZIP_TRUNCATE, &error));
    if (!archive_) throw std::runtime_error("cannot create archive");
    // Takes an extra reference so the source outlives zip_close, which frees the archive and drops
    // its reference; finish reads the bytes from this source afterwards.
    zip_source_keep(source_.get());
  }

  // libzip gets only a pointer into the string kept in data_. The string must stay alive and in
  // place until finish, which a deque ensures, since growing it never relocates earlier elements.
  // On failure the new source is freed here, because zip_file_add takes ownership only when it
  // succeeds.
  void add_file(const std::string& path, std::string data) {
    auto& kept = data_.emplace_back(std::move(data));
    zip_source_t* source = zip_source_buffer(archive_.get(), kept.data(), kept.size(), 0);
    if (source == nullptr ||
        zip_file_add(archive_.get(), path.c_str(), source, ZIP_FL_ENC_UTF_8) < 0) {
      zip_source_free(source);
      throw std::runtime_error("cannot add archive entry");
    }
  }

  // Folder paths passed here end in "/".
  void add_directory(const std::string& path) {
    if (zip_dir_add(archive_.get(), path.c_str(), ZIP_FL_ENC_UTF_8) < 0) {
      throw std::runtime_error("cannot add archive folder");
    }
  }

  // Closing writes the whole archive into the buffer source. The source is then reopened, measured
  // by seeking to its end and read back in one call. A negative size gives an empty string, which
  // then fails the size check.
  std::string finish() {
    if (zip_close(archive_.get()) < 0) throw std::runtime_error("cannot write archive");
    static_cast<void>(archive_.release());  // zip_close freed it
    zip_source_t* source = source_.get();
    if (zip_source_open(source) < 0) throw std::runtime_error("cannot read archive");
    zip_source_seek(source, 0, SEEK_END);
    const auto size = zip_source_tell(source);
    zip_source_seek(source, 0, SEEK_SET);
    std::string out(static_cast<std::size_t>(std::max<zip_int64_t>(size, 0)), '\0');
    const auto read = zip_source_read(source, out.data(), out.size());
    zip_source_close(source);
    if (read != size) throw std::runtime_error("cannot read archive");
    return out;
  }

 private:
  std::unique_ptr<zip_source_t, SourceFree> source_;
  std::unique_ptr<zip_t, ArchiveDiscard> archive_;
  std::deque<std::string> data_;  // libzip reads the buffers only when closing; never moved
};

// An absent value becomes JSON null in the manifest.
nlohmann::json optional_json(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

// Accepts only relative names that stay inside the extraction folder: no leading slash, backslash,
// NUL or colon, and no "." or ".." segment. The loop runs until start passes the size, so the last
// segment is checked too. A name ending in "/" gives an empty last segment, which passes.
bool safe_entry_name(std::string_view name) {
  if (name.empty() || name.front() == '/' || name.find('\\') != std::string_view::npos ||
      name.find('\0') != std::string_view::npos || name.find(':') != std::string_view::npos) {
    return false;
  }
  std::size_t start = 0;
  while (start <= name.size()) {
    const auto end = std::min(name.find('/', start), name.size());
    const auto segment = name.substr(start, end - start);
    if (segment == "." || segment == "..") return false;
    start = end + 1;
  }
  return true;
}

// A missing key or a value that is not a string gives nullopt instead of an exception.
std::optional<std::string> json_string(const nlohmann::json& object, const char* name) {
  const auto it = object.find(name);
  if (it == object.end() || !it->is_string()) return std::nullopt;
  return it->get<std::string>();
}

}  // namespace

// Every file and folder name is claimed in its folder's NameSet before use. The manifest and
// images names are reserved at the top first, so a top-level notebook named "images" becomes
// "images (2)".
std::string write_archive(const Collection& collection) {
  ZipWriter zip;
  nlohmann::json manifest = {{"version", 1},
                             {"notebooks", nlohmann::json::array()},
                             {"notes", nlohmann::json::array()},
                             {"images", nlohmann::json::array()}};

  std::unordered_map<std::string, const Notebook*> by_id;
  for (const auto& notebook : collection.notebooks) by_id[notebook.id] = &notebook;
  // std::map, so references to a folder's NameSet stay valid while new folders are inserted during
  // recursion.
  std::map<std::string, NameSet> folders;  // folder path ("" for the top) → names used in it
  folders[""].claim(kManifest, "");
  folders[""].claim(kImages, "");
  std::unordered_map<std::string, std::string> paths;  // notebook id → "a/b/"

  // Parents before children: resolve each path on demand. A notebook whose parents lead back
  // to itself is written once, at the top, instead of once per turn of the loop.
  std::set<std::string> resolving;
  std::function<std::string(const Notebook&)> path_of = [&](const Notebook& notebook) {
    if (auto it = paths.find(notebook.id); it != paths.end()) return it->second;
    resolving.insert(notebook.id);
    std::string parent_path;
    // A parent already on the current chain closes a cycle, so the chain is cut there and this
    // notebook goes to the top. For example, with A→B→A starting from A, B is placed at the top
    // and A inside it. A parent id that names no notebook also leaves it at the top.
    if (notebook.parent_id && !resolving.contains(*notebook.parent_id)) {
      if (auto parent = by_id.find(*notebook.parent_id); parent != by_id.end()) {
        parent_path = path_of(*parent->second);
      }
    }
    resolving.erase(notebook.id);
    if (auto it = paths.find(notebook.id); it != paths.end()) return it->second;
    auto name = folders[parent_path].claim(safe_segment(notebook.name, "Notebook"), "");
    auto path = parent_path + name + "/";
    paths[notebook.id] = path;
    // Creates the new folder's own empty name set, so its children and notes are checked against
    // each other.
    folders[path];
    zip.add_directory(path);
    // parentId is written as null whenever the notebook was placed at the top, even if it had a
    // parent id, so the manifest matches the folder layout.
    manifest["notebooks"].push_back(
        {{"id", notebook.id},
         {"name", notebook.name},
         {"parentId",
          parent_path.empty() ? nlohmann::json(nullptr) : optional_json(notebook.parent_id)},
         {"sortOrder", notebook.sort_order},
         {"path", path}});
    return path;
  };
  // The order of collection.notebooks does not matter, because each parent is placed on demand
  // before its children.
  for (const auto& notebook : collection.notebooks) path_of(notebook);

  // A note whose notebook was not written goes to the top, and its notebookId is written as null
  // to match.
  for (const auto& note : collection.notes) {
    std::string folder;
    if (note.notebook_id) {
      if (auto it = paths.find(*note.notebook_id); it != paths.end()) folder = it->second;
    }
    const auto path = folder + folders[folder].claim(safe_segment(note.title, "Untitled"), ".md");
    zip.add_file(path, note.content);
    manifest["notes"].push_back({{"id", note.id},
                                 {"path", path},
                                 {"notebookId", paths.contains(note.notebook_id.value_or(""))
                                                    ? optional_json(note.notebook_id)
                                                    : nlohmann::json(nullptr)},
                                 {"title", note.title},
                                 {"titleManual", note.title_manual},
                                 {"format", note.format},
                                 {"updatedAt", note.updated_at}});
  }

  // Image names go in as stored, under the images folder whose name was reserved at the top.
  for (const auto& upload : collection.uploads) {
    const auto path = std::string(kImages) + "/" + upload.name;
    zip.add_file(path, upload.data);
    manifest["images"].push_back(
        {{"name", upload.name}, {"contentType", upload.content_type}, {"path", path}});
  }
  // The manifest is added last, once every path it lists is known.
  zip.add_file(kManifest, manifest.dump(2));
  return zip.finish();
}

namespace {

// Rounds to the nearest whole megabyte: 256 MiB gives "256 MB", and anything under half a megabyte
// gives "0 MB".
std::string megabytes(std::uint64_t bytes) {
  return std::to_string((bytes + 512ULL * 1024) / (1024ULL * 1024)) + " MB";
}

// The entries of an opened archive by name, unpacked on demand within the limits.
class ZipReader {
 public:
  // The buffer source points into `data` without copying it, so the caller's bytes must outlive
  // the reader. Every entry's name and declared size is checked here, before anything is unpacked.
  ZipReader(std::string_view data, const ArchiveLimits& limits) : limits_(limits) {
    zip_error_t error;
    zip_error_init(&error);
    // If opening fails, this unique_ptr frees the source; the archive takes it only on success.
    std::unique_ptr<zip_source_t, SourceFree> source(
        zip_source_buffer_create(data.data(), data.size(), 0, &error));
    if (!source) throw ArchiveError("The file is not a ZIP archive.");
    archive_.reset(zip_open_from_source(source.get(), ZIP_RDONLY | ZIP_CHECKCONS, &error));
    if (!archive_) throw ArchiveError("The file is not a ZIP archive.");
    static_cast<void>(source.release());  // the archive owns it now

    const auto count = zip_get_num_entries(archive_.get(), 0);
    if (count < 0 || static_cast<std::size_t>(count) > limits.max_entries) {
      throw ArchiveError("The archive has too many entries.");
    }
    for (zip_int64_t i = 0; i < count; ++i) {
      zip_stat_t stat;
      if (zip_stat_index(archive_.get(), static_cast<zip_uint64_t>(i), 0, &stat) < 0 ||
          (stat.valid & ZIP_STAT_NAME) == 0 || (stat.valid & ZIP_STAT_SIZE) == 0) {
        throw ArchiveError("The archive is damaged.");
      }
      const std::string name = stat.name;
      if (!safe_entry_name(name)) throw ArchiveError("The archive contains an unsafe path.");
      // Names ending in a slash are folder entries. Every other entry is a file keyed by name, so
      // a later entry with the same name replaces an earlier one.
      if (name.back() == '/') {
        directories_.insert(name);
      } else {
        files_[name] = Entry{static_cast<zip_uint64_t>(i), stat.size};
      }
    }
  }

  [[nodiscard]] bool contains(const std::string& name) const { return files_.contains(name); }
  [[nodiscard]] const std::set<std::string>& directories() const { return directories_; }
  [[nodiscard]] std::vector<std::string> file_names() const {
    std::vector<std::string> names;
    names.reserve(files_.size());
    for (const auto& [name, entry] : files_) names.push_back(name);
    return names;
  }

  // The unpacked entry, refused when it is larger than `limit` or would take the archive
  // past its total. `too_large` is the message for the first case.
  std::string read(const std::string& name, std::uint64_t limit, const std::string& too_large) {
    // at() throws for a name that was not indexed; every caller here checks contains() first.
    const auto& entry = files_.at(name);
    if (entry.size > limit) throw ArchiveError(too_large);
    // Declared sizes are added before unpacking, so the total stops the import as soon as the
    // entries used would pass it. Entries that are never read do not count.
    total_ += entry.size;
    if (total_ > limits_.max_total_bytes) {
      throw ArchiveError("The archive unpacks to more than " + megabytes(limits_.max_total_bytes) +
                         ".");
    }
    std::unique_ptr<zip_file_t, FileClose> file(zip_fopen_index(archive_.get(), entry.index, 0));
    if (!file) throw ArchiveError("The archive is damaged.");
    // Reads exactly the declared size, then asks for one more byte. An entry that unpacks to more
    // or fewer bytes than it declared counts as damaged, so the size checked against the limits is
    // the real one.
    std::string content(static_cast<std::size_t>(entry.size), '\0');
    const auto read = zip_fread(file.get(), content.data(), content.size());
    char extra = 0;
    if (read < 0 || static_cast<zip_uint64_t>(read) != entry.size ||
        zip_fread(file.get(), &extra, 1) != 0) {
      throw ArchiveError("The archive is damaged.");
    }
    return content;
  }

 private:
  // Position of the entry in the archive and its declared uncompressed size.
  struct Entry {
    zip_uint64_t index;
    zip_uint64_t size;
  };
  ArchiveLimits limits_;
  std::unique_ptr<zip_t, ArchiveDiscard> archive_;
  std::map<std::string, Entry> files_;
  std::set<std::string> directories_;
  // Sum of the declared sizes of entries read so far, checked against max_total_bytes.
  std::uint64_t total_ = 0;
};

// Messages are built before reading and thrown by ZipReader::read only if the entry is over its
// limit.
std::string note_too_large(const std::string& name, const ArchiveLimits& limits) {
  return "The note \"" + name + "\" in the archive is larger than " +
         megabytes(limits.max_note_bytes) + ", more than a note can hold.";
}

std::string image_too_large(const std::string& name, const ArchiveLimits& limits) {
  return "The image \"" + name + "\" in the archive is larger than the upload limit of " +
         megabytes(limits.max_image_bytes) + ".";
}

}  // namespace

// With a manifest at the top, only the entries it lists are read; without one, the folders and
// files themselves become the collection.
void read_archive(std::string_view data, const ArchiveLimits& limits, ArchiveSink& sink) {
  ZipReader zip(data, limits);
  // The entry is read against the image limit first, so an oversized image fails the import even
  // if it would be skipped. Content sniff_image does not recognise, or a name is_upload_name
  // rejects, is dropped without an error.
  auto add_image = [&](const std::string& path, const std::string& name) {
    auto content = zip.read(path, limits.max_image_bytes, image_too_large(path, limits));
    const auto type = sniff_image(content);
    if (!type || !is_upload_name(name)) return;  // not an image this service would serve
    sink.image(Upload{name, type->content_type, std::move(content)});
  };

  if (zip.contains(kManifest)) {
    // Parsing with exceptions turned off gives a discarded value for bad JSON. That value is not
    // an object, so it reaches the error below.
    const auto manifest = nlohmann::json::parse(
        zip.read(kManifest, limits.max_note_bytes, "The archive's korvonote.json is too large."),
        nullptr, false);
    if (!manifest.is_object()) throw ArchiveError("The archive's korvonote.json is not valid.");
    // Turns nlohmann type errors into the same user message, for example a string sortOrder or a
    // "notes" member that is not an array.
    try {
      std::vector<Notebook> notebooks;
      for (const auto& item : manifest.value("notebooks", nlohmann::json::array())) {
        Notebook notebook;
        notebook.id = json_string(item, "id").value_or("");
        notebook.name = json_string(item, "name").value_or("Notebook");
        notebook.parent_id = json_string(item, "parentId");
        notebook.sort_order = item.value("sortOrder", 0.0);
        // Notes refer to notebooks by id, so a missing or empty id fails the whole import, while a
        // missing name only becomes "Notebook".
        if (notebook.id.empty()) throw ArchiveError("The archive's korvonote.json is not valid.");
        notebooks.push_back(std::move(notebook));
      }
      // All notebooks reach the sink before any note, as ArchiveSink expects.
      sink.notebooks(std::move(notebooks));
      std::set<std::string> used;  // a path listed twice is one note, not two
      for (const auto& item : manifest.value("notes", nlohmann::json::array())) {
        const auto path = json_string(item, "path");
        // Listed paths that are not in the archive are skipped without an error.
        if (!path || !zip.contains(*path) || !used.insert(*path).second) continue;
        Note note;
        note.notebook_id = json_string(item, "notebookId");
        note.title = json_string(item, "title").value_or("");
        note.title_manual = item.value("titleManual", false);
        note.format = json_string(item, "format").value_or("md");
        // Any other format falls back to Markdown.
        if (note.format != "txt" && note.format != "md") note.format = "md";
        note.content = zip.read(*path, limits.max_note_bytes, note_too_large(*path, limits));
        sink.note(std::move(note));
      }
      for (const auto& item : manifest.value("images", nlohmann::json::array())) {
        const auto name = json_string(item, "name");
        const auto path = json_string(item, "path");
        // Shares `used` with the notes, so an entry taken as a note is never also taken as an
        // image, and an image listed twice is imported once.
        if (name && path && zip.contains(*path) && used.insert(*path).second) {
          add_image(*path, *name);
        }
      }
    } catch (const nlohmann::json::exception&) {
      throw ArchiveError("The archive's korvonote.json is not valid.");
    }
    return;
  }

  // No manifest: folders become notebooks, Markdown and text files notes.
  auto directories = zip.directories();
  const auto names = zip.file_names();
  for (const auto& name : names) {
    for (auto slash = name.find('/'); slash != std::string::npos;
         slash = name.find('/', slash + 1)) {
      directories.insert(name.substr(0, slash + 1));
    }
  }
  std::vector<Notebook> notebooks;
  // The folder path, slash included, is the notebook id, and its parent id is the path one level
  // up; "a/b/" becomes notebook "b" with parent "a/". Only the top-level images folder is skipped.
  for (const auto& dir : directories) {
    if (dir == std::string(kImages) + "/") continue;
    const auto trimmed = dir.substr(0, dir.size() - 1);
    const auto slash = trimmed.rfind('/');
    Notebook notebook;
    notebook.id = dir;
    notebook.name = slash == std::string::npos ? trimmed : trimmed.substr(slash + 1);
    if (slash != std::string::npos) notebook.parent_id = trimmed.substr(0, slash + 1);
    notebooks.push_back(std::move(notebook));
  }
  sink.notebooks(std::move(notebooks));
  // Only files directly in the top-level images folder are images. Deeper ones such as
  // images/x/y.png go through the note check and are skipped unless they end in .md or .txt.
  for (const auto& name : names) {
    const auto slash = name.rfind('/');
    const auto folder = slash == std::string::npos ? std::string() : name.substr(0, slash + 1);
    const auto file_name = slash == std::string::npos ? name : name.substr(slash + 1);
    if (folder == std::string(kImages) + "/") {
      add_image(name, file_name);
      continue;
    }
    // The extension is matched ignoring case, so "Plan.MD" becomes a Markdown note titled "Plan".
    // A file name without a dot is skipped.
    const auto dot = file_name.rfind('.');
    const auto extension = dot == std::string::npos ? "" : lower(file_name.substr(dot));
    if (extension != ".md" && extension != ".txt") continue;
    Note note;
    note.title = file_name.substr(0, dot);
    // The title comes from the file name, so it is marked as set by hand.
    note.title_manual = true;
    note.format = extension == ".md" ? "md" : "txt";
    note.content = zip.read(name, limits.max_note_bytes, note_too_large(name, limits));
    // The folder path matches the notebook ids built above; files at the top get no notebook.
    if (!folder.empty()) note.notebook_id = folder;
    sink.note(std::move(note));
  }
}

// Collects everything the sink receives into one Collection, so every note and image is in memory
// at once.
Collection read_archive(std::string_view data, const ArchiveLimits& limits) {
  class Gather final : public ArchiveSink {
   public:
    void notebooks(std::vector<Notebook> notebooks) override {
      collection.notebooks = std::move(notebooks);
    }
    void note(Note note) override { collection.notes.push_back(std::move(note)); }
    void image(Upload upload) override { collection.uploads.push_back(std::move(upload)); }
    Collection collection;
  };
  Gather gather;
  read_archive(data, limits, gather);
  return std::move(gather.collection);
}

}  // namespace korvo::note
