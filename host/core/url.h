// URLs read by the WHATWG URL rules, for the addresses the host must judge: the special
// schemes (http, https, ws, wss, ftp) and any non-special scheme such as "app.korvonote".
// Parsing is always absolute (there is no base URL) and deliberately refuses what the host
// cannot judge safely: "file" URLs, and hosts that need internationalised mapping (non-ASCII
// after percent-decoding, or a punycode "xn--" label). Refusing such a host only ever makes a
// navigation guard say no; it can never make it allow the wrong site.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvo {

struct Url {
  std::string scheme;  // lower case, without ":"
  std::string username;
  std::string password;
  std::optional<std::string> host;    // serialised: a domain, dotted IPv4, "[v6]" or opaque
  std::optional<std::uint16_t> port;  // empty for none and for the scheme's default port
  bool has_opaque_path = false;
  std::string opaque_path;        // when has_opaque_path ("mailto:x" → "x")
  std::vector<std::string> path;  // the segments otherwise
  std::optional<std::string> query;
  std::optional<std::string> fragment;

  [[nodiscard]] bool special() const;
  [[nodiscard]] std::string pathname() const;
  // The URL's text as the parser writes it out.
  [[nodiscard]] std::string href() const;
  // "scheme://host[:port]" for the special schemes, "null" (an opaque origin) otherwise.
  [[nodiscard]] std::string origin() const;
};

// Parses `input` (UTF-8) as an absolute URL; nothing when it is not one.
std::optional<Url> parse_url(std::string_view input);

// The query's name/value pairs, split on "&" and "=", with "+" as space and percent-decoding.
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query);

}  // namespace korvo
