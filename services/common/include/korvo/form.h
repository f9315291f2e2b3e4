// application/x-www-form-urlencoded and cookies: the input formats of an OAuth server.
#pragma once

#include <map>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::form {

// Decoded name → value. Parsing refuses malformed percent-escapes and repeated names
// (OAuth forbids repeating a parameter), giving nullopt.
using Fields = std::map<std::string, std::string, std::less<>>;
std::optional<Fields> parse(std::string_view body);
// True when every decoded name and value is UTF-8 text, as anything stored must be.
bool is_utf8(const Fields& fields);

// Percent-decodes one component ('+' is a space); nullopt on a bad escape.
std::optional<std::string> decode_component(std::string_view text);
// Percent-encodes everything outside the RFC 3986 unreserved set.
std::string encode_component(std::string_view text);
// "a=1&b=2" from name → value, encoded.
std::string encode(const Fields& fields);

// Cookie header "a=1; b=2" → name → value (first occurrence wins, values kept raw).
Fields parse_cookies(std::string_view header);

}  // namespace korvo::form
