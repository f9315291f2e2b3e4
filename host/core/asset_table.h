// The web UI's files as compiled into the executable: each one brotli-compressed, looked up by
// its path the way a single-page application expects (unknown routes answer with the page).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

namespace korvo {

// One file: `offset` and `compressed_size` locate its brotli stream inside the blob, `size` is
// its length once decompressed.
struct AssetEntry {
  std::string_view path;
  std::size_t offset = 0;
  std::size_t compressed_size = 0;
  std::size_t size = 0;
};

struct ServedAsset {
  std::string_view path;  // the entry that answered, which may differ from the request
  std::string_view mime_type;
  std::string body;
};

class AssetTable {
 public:
  // `entries` must be sorted by path; the build's generator emits them that way.
  AssetTable(std::span<const AssetEntry> entries, std::span<const std::uint8_t> blob);

  // The request path as it stands ("/" meaning the page), then with ".html", then with
  // "/index.html"; the page "/index.html" when none exists.
  [[nodiscard]] const AssetEntry* resolve(std::string_view request_path) const;

  // Resolves and decompresses. Empty only when the table has no page or an entry is damaged.
  [[nodiscard]] std::optional<ServedAsset> serve(std::string_view request_path) const;

 private:
  [[nodiscard]] const AssetEntry* find(std::string_view path) const;

  std::span<const AssetEntry> entries_;
  std::span<const std::uint8_t> blob_;
};

// The table compiled into this executable.
const AssetTable& embedded_assets();

}  // namespace korvo
