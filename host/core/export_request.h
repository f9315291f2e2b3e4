// The export command: the page hands over the address and headers of its export request and
// a suggested file name; the host asks where to save, then streams the response into that
// file. What is checked and written here has no GTK in it.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/command_dispatch.h"
#include "core/url.h"

namespace korvo {

inline constexpr std::string_view kExportProgressEvent = "korvo-export-progress";
inline constexpr std::string_view kExportFailed = "Export failed.";

struct ExportRequest {
  Url url;  // https, within the host HTTP scope
  HeaderList headers;
  std::string suggested_name;  // one plain file name ending in ".zip"
};

// The command's arguments (a JSON object): "url", "headers" (name and value pairs) and
// "suggestedName". The error text when anything is missing, malformed or out of scope.
std::variant<ExportRequest, std::string> parse_export_request(std::string_view args_json);

// Whether `name` is one plain, visible file name ending in ".zip": no separators, no control
// characters, not hidden.
bool is_plain_zip_name(std::string_view name);

// Whether the arguments ask to cancel the running export ({"cancel": true}) instead of
// starting one.
bool is_export_cancel(std::string_view args_json);

// The name of the temporary file written beside `final_name` until the export is complete:
// hidden, and marked as partial, so a failed export never leaves a file that looks finished.
std::string export_temp_name(std::string_view final_name, std::string_view unique);

// The payload of a progress event: {"received": N, "total": N or null}.
std::string export_progress_payload(std::uint64_t received, std::optional<std::uint64_t> total);

// The total size a response announces in its Content-Length header, if any.
std::optional<std::uint64_t> announced_length(const HeaderList& headers);

}  // namespace korvo
