// Writes the sync response straight into one string. A first sync carries every note of the
// account (tens of megabytes), and building a JSON tree for it first costs several times
// the time of writing it directly.
#pragma once

#include <string>
#include <string_view>

#include "store.h"

namespace korvo::note {

// Appends `text` as a JSON string; invalid UTF-8 becomes U+FFFD.
void append_json_string(std::string& out, std::string_view text);

// {"notebooks": [...], "tags": [...], "notes": [...], "serverTime": "..."}
std::string sync_json(const Changes& changes);

}  // namespace korvo::note
