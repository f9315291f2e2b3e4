#pragma once

#include <string>
#include <string_view>

namespace korvo::note {

// CommonMark with the GFM extensions to HTML. Raw HTML in the source is shown as text, and
// links with unsafe schemes (javascript:, data: other than images) are dropped.
std::string render_markdown(std::string_view markdown);

}  // namespace korvo::note
