// The ZIP form of a collection: notebooks as folders, notes as Markdown files named by their
// titles, images under "images/", and "korvonote.json" carrying what file names cannot
// (ids, titles, formats, folder order) so that an import restores the collection faithfully.
// An archive without that manifest still imports: folders, *.md and *.txt files, images.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "store.h"

namespace korvo::note {

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // the message is shown to users as it stands
};

// Checked against what each entry declares before any of it is unpacked, and again against
// what unpacking gives, so a small archive cannot turn into a huge collection.
struct ArchiveLimits {
  std::size_t max_entries = 20'000;
  std::uint64_t max_total_bytes = 256ULL * 1024 * 1024;  // uncompressed, of the entries used
  std::uint64_t max_note_bytes = 16ULL * 1024 * 1024;    // what a client can save back
  std::uint64_t max_image_bytes = 20ULL * 1024 * 1024;
};

// Takes an archive's contents as they are unpacked: every notebook first (from the manifest or
// the folders, a few bytes each), then the notes and images one at a time, so that no more
// than one of them is held at once.
class ArchiveSink {
 public:
  ArchiveSink() = default;
  ArchiveSink(const ArchiveSink&) = delete;
  ArchiveSink& operator=(const ArchiveSink&) = delete;
  virtual ~ArchiveSink() = default;
  virtual void notebooks(std::vector<Notebook> notebooks) = 0;
  virtual void note(Note note) = 0;
  virtual void image(Upload upload) = 0;
};

std::string write_archive(const Collection& collection);
// Unpacks only the entries it uses, one at a time: the manifest and what it lists, or else
// the Markdown and text files and the images.
void read_archive(std::string_view zip, const ArchiveLimits& limits, ArchiveSink& sink);
// The whole collection at once, for archives known to be small.
Collection read_archive(std::string_view zip, const ArchiveLimits& limits = {});

}  // namespace korvo::note
