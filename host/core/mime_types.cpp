/*
 * Maps a served file's path to a content type by its extension, using a fixed table and falling
 * back to "application/octet-stream".
 */
#include "core/mime_types.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <string>
#include <utility>

namespace korvo {

namespace {

// Extensions are stored lowercase. The search below is linear, so the order of entries does not
// affect lookup.
constexpr std::array<std::pair<std::string_view, std::string_view>, 22> kTypes{{
    {"css", "text/css"},
    {"eot", "application/vnd.ms-fontobject"},
    {"gif", "image/gif"},
    {"htm", "text/html"},
    {"html", "text/html"},
    {"ico", "image/x-icon"},
    {"jpeg", "image/jpeg"},
    {"jpg", "image/jpeg"},
    {"js", "text/javascript"},
    {"json", "application/json"},
    {"map", "application/json"},
    {"mjs", "text/javascript"},
    {"otf", "font/otf"},
    {"png", "image/png"},
    {"svg", "image/svg+xml"},
    {"ttf", "font/ttf"},
    {"txt", "text/plain"},
    {"wasm", "application/wasm"},
    {"webmanifest", "application/manifest+json"},
    {"webp", "image/webp"},
    {"woff", "font/woff"},
    {"woff2", "font/woff2"},
}};

}  // namespace

std::string_view mime_type_for(std::string_view path) {
  const auto slash = path.find_last_of('/');
  // Only the last path segment is examined, so a dot in a directory name such as "v1.2/readme" is
  // ignored.
  const auto name = slash == std::string_view::npos ? path : path.substr(slash + 1);
  const auto dot = name.find_last_of('.');
  // A name with no dot falls back to the binary type. So does one ending in a dot ("name."), whose
  // extension is empty and matches no entry.
  if (dot == std::string_view::npos) return "application/octet-stream";
  // Only the text after the last dot counts: "bundle.min.JS" becomes "js", while "a.tar.gz" gives
  // "gz", which is not in the table.
  std::string extension(name.substr(dot + 1));
  std::ranges::transform(extension, extension.begin(),
                         [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  for (const auto& [ext, type] : kTypes) {
    if (ext == extension) return type;
  }
  return "application/octet-stream";
}

}  // namespace korvo
