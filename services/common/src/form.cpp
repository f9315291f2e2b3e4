/*
 * Converts between application/x-www-form-urlencoded text and Fields, and splits a Cookie header
 * into name/value pairs. parse cuts the body at each '&' and each pair at its first '=', then
 * decodes both sides with decode_component. encode does the reverse with encode_component, so
 * parsing what encode produced gives back the same fields. The decoded text can hold any bytes,
 * since %XX is decoded without regard to character boundaries, which is why is_utf8 is offered for
 * checking the result.
 */
#include "korvo/form.h"

#include "korvo/utf8.h"

namespace korvo::form {
namespace {

// Value of one hex digit in either case, or -1 so the caller can reject the escape.
int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  if (c >= 'a' && c <= 'f') return c - 'a' + 10;
  if (c >= 'A' && c <= 'F') return c - 'A' + 10;
  return -1;
}

// The RFC 3986 unreserved set; every other byte, space included, is percent-escaped.
bool unreserved(unsigned char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '-' ||
         c == '.' || c == '_' || c == '~';
}

// Strips only spaces and tabs at both ends, matching the "; " between cookie pairs.
std::string_view trim(std::string_view s) {
  while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
  while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
  return s;
}

}  // namespace

bool is_utf8(const Fields& fields) {
  for (const auto& [name, value] : fields) {
    if (!utf8::valid(name) || !utf8::valid(value)) return false;
  }
  return true;
}

// '+' becomes a space and %XX becomes its byte. A '%' with fewer than two characters after it, or
// with a non-hex digit, fails the whole component. For "a%2Bb+c" the result is "a+b c".
std::optional<std::string> decode_component(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (c == '+') {
      out += ' ';
    } else if (c == '%') {
      if (i + 2 >= text.size()) return std::nullopt;
      const int hi = hex_value(text[i + 1]);
      const int lo = hex_value(text[i + 2]);
      if (hi < 0 || lo < 0) return std::nullopt;
      out += static_cast<char>(hi * 16 + lo);
      i += 2;
    } else {
      out += c;
    }
  }
  return out;
}

std::string encode_component(std::string_view text) {
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  std::string out;
  out.reserve(text.size());
  for (const char ch : text) {
    const auto c = static_cast<unsigned char>(ch);
    if (unreserved(c)) {
      out += ch;
    } else {
      out += '%';
      // High nibble then low nibble: byte 0x2F gives kHex[2] and kHex[15], so "%2F".
      out += kHex[c >> 4U];
      out += kHex[c & 15U];
    }
  }
  return out;
}

std::optional<Fields> parse(std::string_view body) {
  Fields fields;
  while (!body.empty()) {
    const auto amp = body.find('&');
    const std::string_view pair = body.substr(0, amp);
    body = amp == std::string_view::npos ? std::string_view{} : body.substr(amp + 1);
    // Empty pairs, as in "a=1&&b=2" or a trailing '&', are skipped.
    if (pair.empty()) continue;
    const auto eq = pair.find('=');
    auto name = decode_component(pair.substr(0, eq));
    // A pair without '=' is a name with an empty value.
    auto value =
        decode_component(eq == std::string_view::npos ? std::string_view{} : pair.substr(eq + 1));
    // An undecodable part, an empty name or a repeated name rejects the whole body, not only that
    // pair.
    if (!name || !value || name->empty()) return std::nullopt;
    if (!fields.emplace(std::move(*name), std::move(*value)).second) return std::nullopt;
  }
  return fields;
}

std::string encode(const Fields& fields) {
  std::string out;
  for (const auto& [name, value] : fields) {
    if (!out.empty()) out += '&';
    out += encode_component(name);
    out += '=';
    out += encode_component(value);
  }
  return out;
}

Fields parse_cookies(std::string_view header) {
  Fields cookies;
  while (!header.empty()) {
    const auto semi = header.find(';');
    const std::string_view pair = trim(header.substr(0, semi));
    header = semi == std::string_view::npos ? std::string_view{} : header.substr(semi + 1);
    const auto eq = pair.find('=');
    // Pairs without '=', or starting with '=', are skipped. Names and values are kept as they
    // stand, not percent-decoded, and unlike parse, a repeated name keeps its first value.
    if (eq == std::string_view::npos || eq == 0) continue;
    cookies.emplace(std::string(trim(pair.substr(0, eq))), std::string(trim(pair.substr(eq + 1))));
  }
  return cookies;
}

}  // namespace korvo::form
