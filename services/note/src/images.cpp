/*
 * Recognises uploaded images by their content and checks upload names. sniff_image picks a type
 * from the leading bytes and ignores any file name. is_upload_name and upload_names_in share the
 * stem character rule and the 64-character stem bound.
 */
#include "images.h"

#include <algorithm>
#include <array>

namespace korvo::note {

std::optional<ImageType> sniff_image(std::string_view data) {
  // The size check comes first, so data shorter than a prefix never matches and is never read past
  // its end.
  auto starts = [&](std::string_view prefix, std::size_t at = 0) {
    return data.size() >= at + prefix.size() && data.substr(at, prefix.size()) == prefix;
  };
  if (starts("\x89PNG\r\n\x1a\n")) return ImageType{"image/png", "png"};
  if (starts("\xFF\xD8\xFF")) return ImageType{"image/jpeg", "jpg"};
  if (starts("GIF87a") || starts("GIF89a")) return ImageType{"image/gif", "gif"};
  if (starts("RIFF") && starts("WEBP", 8)) return ImageType{"image/webp", "webp"};
  if (starts("ftypavif", 4) || starts("ftypavis", 4)) return ImageType{"image/avif", "avif"};
  if (starts("BM") && data.size() > 26) return ImageType{"image/bmp", "bmp"};
  return std::nullopt;
}

namespace {

bool is_upload_stem_char(char c) {
  return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' ||
         c == '-';
}

bool is_extension_char(char c) { return (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9'); }

}  // namespace

// The name is split at its first dot. The stem must hold 1 to 64 allowed characters, and the rest
// must equal one listed extension exactly, so "a.b.png" fails (extension "b.png") and so does
// "a.PNG".
bool is_upload_name(std::string_view name) {
  static constexpr std::array<std::string_view, 6> kExtensions = {"png",  "jpg",  "gif",
                                                                  "webp", "avif", "bmp"};
  const auto dot = name.find('.');
  if (dot == 0 || dot == std::string_view::npos || dot > 64) return false;
  for (const char c : name.substr(0, dot)) {
    if (!is_upload_stem_char(c)) return false;
  }
  const auto extension = name.substr(dot + 1);
  return std::find(kExtensions.begin(), kExtensions.end(), extension) != kExtensions.end();
}

std::set<std::string> upload_names_in(std::string_view content) {
  constexpr std::string_view kPrefix = "upload/";
  constexpr std::size_t kMaxStem = 64;
  constexpr std::size_t kMaxExtension = 8;
  std::set<std::string> names;
  // The search moves one byte past each match, so every occurrence is examined. In
  // "![x](upload/abc.png)" the stem "abc" ends at the dot and the extension "png" ends at ')'. The
  // extension is not checked against the image list, and at most 8 lowercase letters or digits are
  // taken.
  for (auto at = content.find(kPrefix); at != std::string_view::npos;
       at = content.find(kPrefix, at + 1)) {
    const auto start = at + kPrefix.size();
    auto i = start;
    while (i < content.size() && is_upload_stem_char(content[i])) ++i;
    if (i == start || i - start > kMaxStem || i >= content.size() || content[i] != '.') continue;
    auto end = i + 1;
    while (end < content.size() && end - i - 1 < kMaxExtension && is_extension_char(content[end]))
      ++end;
    if (end > i + 1) names.emplace(content.substr(start, end - start));
  }
  return names;
}

}  // namespace korvo::note
