// Imported archives, with limits small enough that a bomb shows up as a refusal.
#include <cstdint>
#include <string_view>

#include "archive.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  // Fields left unnamed keep ArchiveLimits' defaults.
  const korvo::note::ArchiveLimits limits{.max_entries = 200,
                                          .max_total_bytes = 4ULL * 1024 * 1024,
                                          .max_note_bytes = 1024ULL * 1024,
                                          .max_image_bytes = 1024ULL * 1024};
  // ArchiveError is the expected refusal; any other exception reaches the harness as a crash.
  try {
    const auto collection = korvo::note::read_archive(
        std::string_view(reinterpret_cast<const char*>(data), size), limits);
    // Sums every note's content and every upload's bytes in 64 bits. A successful read whose total
    // passes 4 MiB traps, because the limit must hold across the whole archive.
    std::uint64_t total = 0;
    for (const auto& note : collection.notes) total += note.content.size();
    for (const auto& upload : collection.uploads) total += upload.data.size();
    if (total > limits.max_total_bytes) __builtin_trap();
  } catch (const korvo::note::ArchiveError&) {
  }
  return 0;
}
