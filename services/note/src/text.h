// Text measures the web UI computes in JavaScript, so they count UTF-16 code units: the
// automatic title, the list preview and a version's length.
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace korvo::note {

// The title derived from a note's content when the user has not set one.
std::string automatic_title(std::string_view content);
// The first non-empty line, trimmed, at most 140 code units.
std::string preview(std::string_view content);
// Length in UTF-16 code units, as JavaScript's String length.
std::size_t utf16_length(std::string_view text);

}  // namespace korvo::note
