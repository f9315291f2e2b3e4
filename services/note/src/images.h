#pragma once

#include <optional>
#include <set>
#include <string>
#include <string_view>

namespace korvo::note {

struct ImageType {
  std::string content_type;
  std::string extension;
};

// The image format of `data` judged by its leading bytes (PNG, JPEG, GIF, WebP, AVIF, BMP);
// nullopt for anything else, whatever its name says. SVG is refused: it can carry scripts.
std::optional<ImageType> sniff_image(std::string_view data);

// True for the names this service gives uploads: "<letters, digits, - or _>.<extension>".
bool is_upload_name(std::string_view name);

// The upload names a note's text refers to ("upload/<name>"), for exporting part of a
// collection with its images.
std::set<std::string> upload_names_in(std::string_view content);

}  // namespace korvo::note
