/*
 * Checks the page's export command and builds the small values the host needs while it saves the
 * response. parse_export_request turns the JSON arguments into an ExportRequest or an error text
 * for the page. It checks the file name with is_plain_zip_name, the URL against the HTTP scope,
 * and each header pair for a token name and a value without line breaks. is_export_cancel reads
 * the same arguments only for a true "cancel" flag. While the response streams, announced_length
 * reads the expected total, export_progress_payload formats each progress event and
 * export_temp_name names the hidden partial file.
 */
#include "core/export_request.h"

#include <algorithm>
#include <cctype>
#include <charconv>
#include <nlohmann/json.hpp>

#include "core/http_scope.h"

namespace korvo {

namespace {

using nlohmann::json;

// A header name must be a non-empty run of RFC 7230 token characters: ASCII letters, digits and
// the listed symbols. Spaces, colons and any byte of 0x80 or above make it fail.
bool is_token(std::string_view text) {
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// Only CR, LF and NUL are refused, so a value cannot break into a second header line. An empty
// value passes.
bool is_header_value(std::string_view text) {
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

constexpr std::size_t kMaxNameBytes = 255;

}  // namespace

bool is_plain_zip_name(std::string_view name) {
  // A length of 4 or less is refused, so ".zip" alone never counts as a name. The 255-byte limit
  // counts bytes, not characters.
  if (name.size() <= 4 || name.size() > kMaxNameBytes || !name.ends_with(".zip")) return false;
  if (name.front() == '.') return false;
  return std::none_of(name.begin(), name.end(), [](char c) {
    // Bytes of 0x80 and above pass, so UTF-8 names are accepted; only separators, C0 controls and
    // DEL are refused.
    return c == '/' || c == '\\' || static_cast<unsigned char>(c) < 0x20 || c == 0x7F;
  });
}

bool is_export_cancel(std::string_view args_json) {
  // With exceptions disabled, malformed JSON parses to a discarded value that is not an object, so
  // it yields false instead of throwing.
  const json args = json::parse(args_json, nullptr, false);
  if (!args.is_object()) return false;
  const auto cancel = args.find("cancel");
  return cancel != args.end() && cancel->is_boolean() && cancel->get<bool>();
}

std::variant<ExportRequest, std::string> parse_export_request(std::string_view args_json) {
  const json args = json::parse(args_json, nullptr, false);
  if (!args.is_object()) return std::string("export arguments must be an object");
  const auto name = args.find("suggestedName");
  // The iterator `name` is kept and read again at the end. The loop's local `name` below shadows
  // it only inside the loop.
  if (name == args.end() || !name->is_string() || !is_plain_zip_name(name->get<std::string>())) {
    return std::string("invalid file name");
  }
  const auto url_field = args.find("url");
  if (url_field == args.end() || !url_field->is_string()) return std::string("invalid export URL");
  auto url = parse_url(url_field->get<std::string>());
  // An unparsable URL and one outside the scope give the same scope error text.
  if (!url || !in_http_scope(*url)) return std::string(kOutsideHttpScope);

  // The suggested name is filled in last, after every header has passed.
  ExportRequest request{.url = std::move(*url), .headers = {}, .suggested_name = {}};
  const auto headers = args.find("headers");
  // A missing "headers" key and a JSON null both mean no headers. Any other non-array value is an
  // error.
  if (headers != args.end() && !headers->is_null()) {
    if (!headers->is_array()) return std::string("invalid request header");
    for (const auto& pair : *headers) {
      if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
        return std::string("invalid request header");
      }
      auto name = pair[0].get<std::string>();
      auto value = pair[1].get<std::string>();
      // One bad pair rejects the whole request; headers already collected are dropped with it.
      if (!is_token(name) || !is_header_value(value)) return std::string("invalid request header");
      request.headers.emplace_back(std::move(name), std::move(value));
    }
  }
  request.suggested_name = name->get<std::string>();
  return request;
}

std::string export_temp_name(std::string_view final_name, std::string_view unique) {
  // For "notes.zip" and "k3" this gives ".notes.zip.k3.part". The leading dot is one reason
  // is_plain_zip_name would refuse it as a final name.
  return "." + std::string(final_name) + "." + std::string(unique) + ".part";
}

std::string export_progress_payload(std::uint64_t received, std::optional<std::uint64_t> total) {
  // "total" starts as JSON null and is replaced only when a length is known, e.g.
  // {"received":512,"total":null}.
  json payload = {{"received", received}, {"total", nullptr}};
  if (total) payload["total"] = *total;
  return payload.dump();
}

std::optional<std::uint64_t> announced_length(const HeaderList& headers) {
  for (const auto& [name, value] : headers) {
    // Cheap length check first: "content-length" has 14 characters, so other names skip the
    // lowercase copy.
    if (name.size() != 14) continue;
    std::string lower(name);
    std::transform(lower.begin(), lower.end(), lower.begin(),
                   [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
    if (lower != "content-length") continue;
    std::uint64_t length = 0;
    const auto* end = value.data() + value.size();
    const auto [at, error] = std::from_chars(value.data(), end, length);
    // The first Content-Length header decides. A value with a sign, spaces or trailing text gives
    // nothing, and later headers are not consulted.
    if (error == std::errc() && at == end && !value.empty()) return length;
    return std::nullopt;
  }
  return std::nullopt;
}

}  // namespace korvo
