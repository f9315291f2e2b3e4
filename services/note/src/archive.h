// The ZIP form of a collection: notebooks as folders, notes as Markdown files named by their
// titles, images under "images/", and "korvonote.json" carrying what file names cannot
// (ids, titles, formats, folder order) so that an import restores the collection faithfully.
// An archive without that manifest still imports: folders, *.md and *.txt files, images.
#pragma once

#include <cstdint>
#include <stdexcept>
#include <string>
#include <string_view>

#include "store.h"

namespace korvo::note {

class ArchiveError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;  // the message is shown to users as it stands
};

struct ArchiveLimits {
  std::size_t max_entries = 50'000;
  std::uint64_t max_total_bytes = 1024ULL * 1024 * 1024;  // uncompressed, against ZIP bombs
  std::uint64_t max_image_bytes = 20ULL * 1024 * 1024;
};

std::string write_archive(const Collection& collection);
Collection read_archive(std::string_view zip, const ArchiveLimits& limits = {});

}  // namespace korvo::note
