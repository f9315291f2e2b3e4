#pragma once

#include <string_view>

namespace korvo {

// The content type of a served file, by the extension of its path.
std::string_view mime_type_for(std::string_view path);

}  // namespace korvo
