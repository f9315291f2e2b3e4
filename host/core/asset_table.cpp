/*
 * Looks up a request path in an entry table sorted by path, then decompresses that entry's slice
 * of the blob. resolve chooses the entry, using find's binary search for each candidate path, and
 * serve checks that the slice fits before it decompresses.
 */
#include "core/asset_table.h"

#include <algorithm>

#include "core/brotli.h"
#include "core/mime_types.h"

namespace korvo {

namespace {

constexpr std::string_view kIndex = "/index.html";

}  // namespace

AssetTable::AssetTable(std::span<const AssetEntry> entries, std::span<const std::uint8_t> blob)
    : entries_(entries), blob_(blob) {}

const AssetEntry* AssetTable::find(std::string_view path) const {
  // The binary search relies on entries_ being sorted by path. It returns the first entry not less
  // than the path, so an exact match still has to be checked.
  const auto it = std::ranges::lower_bound(entries_, path, {}, &AssetEntry::path);
  if (it == entries_.end() || it->path != path) return nullptr;
  return &*it;
}

const AssetEntry* AssetTable::resolve(std::string_view request_path) const {
  if (request_path.empty() || request_path == "/") return find(kIndex);
  std::string path(request_path);
  // A path without a leading slash, such as "docs", becomes "/docs" so it can match the stored
  // paths.
  if (path.front() != '/') path.insert(path.begin(), '/');
  if (const auto* entry = find(path)) return entry;
  if (const auto* entry = find(path + ".html")) return entry;
  // "/docs/" and "/docs" both mean the folder's page.
  while (path.size() > 1 && path.back() == '/') path.pop_back();
  // For example, "/docs/" is trimmed to "/docs" and then tried as "/docs/index.html".
  if (const auto* entry = find(path + std::string(kIndex))) return entry;
  // This returns null only when the table has no "/index.html" entry.
  return find(kIndex);
}

std::optional<ServedAsset> AssetTable::serve(std::string_view request_path) const {
  const AssetEntry* entry = resolve(request_path);
  // A slice that reaches past the end of the blob is treated like a damaged entry, and nothing is
  // served for it.
  if (entry == nullptr || entry->offset + entry->compressed_size > blob_.size()) {
    return std::nullopt;
  }
  auto body = brotli_decompress(blob_.subspan(entry->offset, entry->compressed_size), entry->size);
  if (!body) return std::nullopt;
  return ServedAsset{
      .path = entry->path, .mime_type = mime_type_for(entry->path), .body = std::move(*body)};
}

}  // namespace korvo
