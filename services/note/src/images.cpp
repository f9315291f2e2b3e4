#include "images.h"

#include <regex>

namespace korvo::note {

std::optional<ImageType> sniff_image(std::string_view data) {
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

bool is_upload_name(std::string_view name) {
  static const std::regex pattern(R"([A-Za-z0-9_-]{1,64}\.(png|jpg|gif|webp|avif|bmp))");
  return std::regex_match(name.begin(), name.end(), pattern);
}

}  // namespace korvo::note
