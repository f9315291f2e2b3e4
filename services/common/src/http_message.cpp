// Value helpers of the HTTP layer: header lookup, JSON bodies, percent-decoding.
#include <algorithm>
#include <cctype>

#include "korvo/http_server.h"

namespace korvo::http {
namespace {

// Compares byte by byte with std::tolower; strings of different length never match.
bool iequals(std::string_view a, std::string_view b) {
  return a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
           return std::tolower(static_cast<unsigned char>(x)) ==
                  std::tolower(static_cast<unsigned char>(y));
         });
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

}  // namespace

// Field names match case-insensitively and the first matching field wins. A missing field gives an
// empty string, which header() cannot tell apart from an empty value; has_header can.
std::string Request::header(std::string_view name) const {
  for (const auto& [key, value] : headers) {
    if (iequals(key, name)) return value;
  }
  return {};
}

bool Request::has_header(std::string_view name) const {
  return std::any_of(headers.begin(), headers.end(),
                     [&](const auto& entry) { return iequals(entry.first, name); });
}

// Replaces the value of the first field with that name, keeping its position, or appends a new
// field. Any later fields of the same name are left as they are.
void Response::set_header(std::string name, std::string value) {
  for (auto& [key, existing] : headers) {
    if (iequals(key, name)) {
      existing = std::move(value);
      return;
    }
  }
  headers.emplace_back(std::move(name), std::move(value));
}

Response json(unsigned status, const nlohmann::json& body) {
  Response response;
  response.status = status;
  response.set_header("Content-Type", "application/json");
  // Replace invalid UTF-8 instead of throwing: stored text is the user's and must still render.
  response.body = body.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace);
  return response;
}

Response error(unsigned status, std::string_view message, const nlohmann::json& extra) {
  // An extra that is not an object is dropped, and an "error" key already in extra is overwritten
  // by message.
  nlohmann::json body = extra.is_object() ? extra : nlohmann::json::object();
  body["error"] = std::string(message);
  return json(status, body);
}

Response no_content() {
  Response response;
  // No body and no Content-Type; send also never writes a body for 204.
  response.status = 204;
  return response;
}

// '+' becomes a space only when plus_as_space is set. A truncated or non-hex escape fails, and so
// does %00, so the decoded text never holds a NUL byte.
std::optional<std::string> percent_decode(std::string_view text, bool plus_as_space) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+' && plus_as_space) {
      out.push_back(' ');
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int high = hex_value(text[i + 1]);
      const int low = hex_value(text[i + 2]);
      if (high < 0 || low < 0) return std::nullopt;
      const char decoded = static_cast<char>(high * 16 + low);
      if (decoded == '\0') return std::nullopt;
      out.push_back(decoded);
      i += 2;
    } else {
      out.push_back(c);
    }
  }
  return out;
}

// Bad pairs are dropped rather than failing the whole query, and a repeated name keeps its first
// value: "a=1&a=2&%zz=3" gives {a: 1}.
std::map<std::string, std::string> parse_query(std::string_view query) {
  std::map<std::string, std::string> params;
  while (!query.empty()) {
    const auto amp = query.find('&');
    const auto pair = query.substr(0, amp);
    query = amp == std::string_view::npos ? std::string_view{} : query.substr(amp + 1);
    const auto eq = pair.find('=');
    auto name = percent_decode(pair.substr(0, eq), true);
    auto value = percent_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
    if (name && value && !name->empty()) params.emplace(std::move(*name), std::move(*value));
  }
  return params;
}

}  // namespace korvo::http
