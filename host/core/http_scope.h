// The addresses the host HTTP client may reach: "https://*:*", the https scheme with any host
// and any port. Everything else is refused before any network activity.
#pragma once

#include <string_view>

#include "core/url.h"

namespace korvo {

inline constexpr std::string_view kHttpScope = "https://*:*";

bool in_http_scope(const Url& url);

}  // namespace korvo
