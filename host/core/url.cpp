/*
 * Parses URL text into a Url and serialises it back, in the manner of the WHATWG URL standard but
 * with no base URL, no file scheme and no internationalised host mapping. parse_url checks UTF-8,
 * strips controls with preprocess, then Parser walks the input one byte at a time through its
 * State values. It collects text in one shared buffer_ and steps back with back() so the next
 * state re-reads the current byte. Host text goes through parse_host, which returns a normalised
 * domain, dotted IPv4 or bracketed compressed IPv6. The Url members pathname, href and origin
 * rebuild text from the parsed fields.
 */
#include "core/url.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstddef>
#include <utility>

namespace korvo {

namespace {

struct SpecialScheme {
  std::string_view name;
  std::uint16_t default_port;
};

constexpr std::array<SpecialScheme, 5> kSpecialSchemes{{
    {.name = "ftp", .default_port = 21},
    {.name = "http", .default_port = 80},
    {.name = "https", .default_port = 443},
    {.name = "ws", .default_port = 80},
    {.name = "wss", .default_port = 443},
}};

// Exact, case-sensitive match; the parser has already lowercased the scheme.
std::optional<SpecialScheme> special_scheme(std::string_view scheme) {
  for (const auto& entry : kSpecialSchemes) {
    if (entry.name == scheme) return entry;
  }
  return std::nullopt;
}

bool is_alpha(char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); }
bool is_digit(char c) { return c >= '0' && c <= '9'; }
bool is_hex(char c) { return is_digit(c) || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }
// ASCII-only and locale-independent, unlike std::tolower.
char to_lower(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }
// Precondition: is_hex(c). For example 'F' gives 15 and '7' gives 7.
int hex_value(char c) {
  if (is_digit(c)) return c - '0';
  return to_lower(c) - 'a' + 10;
}

// --- percent-encoding -------------------------------------------------------------------------

enum class EncodeSet { kC0Control, kFragment, kQuery, kSpecialQuery, kPath, kUserinfo };

// Bytes outside printable ASCII are always encoded, including every byte of a multi-byte UTF-8
// sequence. The query set is contained in the special-query, path and userinfo sets; kUserinfo
// falls to the default branch. For example, '{' is encoded in a path but not in a query.
bool in_set(unsigned char c, EncodeSet set) {
  if (c < 0x20 || c > 0x7E) return true;
  if (set == EncodeSet::kC0Control) return false;
  const auto any_of = [c](std::string_view chars) {
    return chars.find(static_cast<char>(c)) != std::string_view::npos;
  };
  if (set == EncodeSet::kFragment) return any_of(" \"<>`");
  if (any_of(" \"#<>")) return true;  // the query set, included in all that follow
  switch (set) {
    case EncodeSet::kQuery:
      return false;
    case EncodeSet::kSpecialQuery:
      return c == '\'';
    case EncodeSet::kPath:
      return any_of("?`{}");
    default:
      return any_of("?`{}/:;=@[\\]^|");
  }
}

// Uses uppercase hex: a space becomes "%20" and '"' becomes "%22". A byte outside the set is
// appended unchanged.
void append_encoded(std::string& out, char c, EncodeSet set) {
  const auto byte = static_cast<unsigned char>(c);
  if (!in_set(byte, set)) {
    out += c;
    return;
  }
  static constexpr std::string_view kHex = "0123456789ABCDEF";
  out += '%';
  out += kHex[byte >> 4U];
  out += kHex[byte & 0xFU];
}

// A '%' not followed by two hex digits stays literal, so "%4G" and a trailing "%4" are kept, while
// "%41" becomes "A". "%00" decodes to a NUL byte.
std::string percent_decode(std::string_view input) {
  std::string out;
  out.reserve(input.size());
  for (std::size_t i = 0; i < input.size(); ++i) {
    if (input[i] == '%' && i + 2 < input.size() && is_hex(input[i + 1]) && is_hex(input[i + 2])) {
      out += static_cast<char>(hex_value(input[i + 1]) * 16 + hex_value(input[i + 2]));
      i += 2;
    } else {
      out += input[i];
    }
  }
  return out;
}

// Rejects stray continuation bytes and lead bytes above 0xF7. It also rejects truncated sequences,
// overlong forms, surrogates and values above U+10FFFF. For example, C0 80 decodes to 0, below the
// two-byte minimum 0x80, and fails.
bool valid_utf8(std::string_view text) {
  std::size_t i = 0;
  while (i < text.size()) {
    const auto lead = static_cast<unsigned char>(text[i]);
    std::size_t length = 0;
    std::uint32_t code = 0;
    if (lead < 0x80) {
      ++i;
      continue;
    }
    if ((lead & 0xE0U) == 0xC0U) {
      length = 2;
      code = lead & 0x1FU;
    } else if ((lead & 0xF0U) == 0xE0U) {
      length = 3;
      code = lead & 0x0FU;
    } else if ((lead & 0xF8U) == 0xF0U) {
      length = 4;
      code = lead & 0x07U;
    } else {
      return false;
    }
    if (i + length > text.size()) return false;
    for (std::size_t k = 1; k < length; ++k) {
      const auto next = static_cast<unsigned char>(text[i + k]);
      if ((next & 0xC0U) != 0x80U) return false;
      code = (code << 6U) | (next & 0x3FU);
    }
    // Indexed by sequence length: the smallest code point each length may encode.
    constexpr std::array<std::uint32_t, 5> kSmallest{0, 0, 0x80, 0x800, 0x10000};
    if (code < kSmallest.at(length) || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) {
      return false;
    }
    i += length;
  }
  return true;
}

// --- hosts ------------------------------------------------------------------------------------

bool forbidden_host_char(char c) {
  // The length is given explicitly because the literal starts with NUL; counted as a C string the
  // view would be empty.
  return std::string_view("\0\t\n\r #/:<>?@[\\]^|", 17).find(c) != std::string_view::npos;
}

// '%' is forbidden here because domains are checked after percent-decoding, so a '%' still present
// came from the decoded text.
bool forbidden_domain_char(char c) {
  const auto byte = static_cast<unsigned char>(c);
  return forbidden_host_char(c) || byte <= 0x1F || c == '%' || byte == 0x7F;
}

// Empty parts are kept: "a..b" gives "a", "" and "b", and "" gives one empty part. The result is
// therefore never empty, which the callers' back() relies on.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  std::size_t start = 0;
  while (true) {
    const std::size_t end = text.find(separator, start);
    if (end == std::string_view::npos) {
      parts.push_back(text.substr(start));
      return parts;
    }
    parts.push_back(text.substr(start, end - start));
    start = end + 1;
  }
}

// A number of an IPv4 address in decimal, octal ("0" prefix) or hexadecimal ("0x" prefix).
// Values past 2^32 are clamped: they fail the range checks all the same.
std::optional<std::uint64_t> parse_ipv4_number(std::string_view input) {
  // "0x" alone leaves no digits and yields 0, while "0" stays decimal. "010" is octal 8, and "09"
  // fails because 9 is not an octal digit.
  if (input.empty()) return std::nullopt;
  unsigned radix = 10;
  if (input.size() >= 2 && input[0] == '0' && (input[1] == 'x' || input[1] == 'X')) {
    radix = 16;
    input.remove_prefix(2);
  } else if (input.size() >= 2 && input[0] == '0') {
    radix = 8;
    input.remove_prefix(1);
  }
  std::uint64_t value = 0;
  for (const char c : input) {
    unsigned digit = 0;
    if (radix == 16 && is_hex(c)) {
      digit = static_cast<unsigned>(hex_value(c));
    } else if (is_digit(c) && static_cast<unsigned>(c - '0') < radix) {
      digit = static_cast<unsigned>(c - '0');
    } else {
      return std::nullopt;
    }
    // The clamp at 2^40 keeps value * radix from overflowing on long inputs.
    value = std::min<std::uint64_t>(value * radix + digit, std::uint64_t{1} << 40U);
  }
  return value;
}

bool ends_in_number(std::string_view domain) {
  auto parts = split(domain, '.');
  if (parts.back().empty()) {
    if (parts.size() == 1) return false;
    parts.pop_back();
  }
  const std::string_view last = parts.back();
  if (!last.empty() && std::all_of(last.begin(), last.end(), is_digit)) return true;
  // A number-like last label commits the host to IPv4, so "foo.0x10" fails in parse_ipv4 rather
  // than being kept as a name.
  return parse_ipv4_number(last).has_value();
}

std::optional<std::string> parse_ipv4(std::string_view domain) {
  auto parts = split(domain, '.');
  // One trailing dot is dropped, so "1.2.3.4." parses as four numbers.
  if (parts.back().empty() && parts.size() > 1) parts.pop_back();
  if (parts.size() > 4) return std::nullopt;
  std::vector<std::uint64_t> numbers;
  for (const auto part : parts) {
    const auto number = parse_ipv4_number(part);
    if (!number) return std::nullopt;
    numbers.push_back(*number);
  }
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    if (numbers[i] > 255) return std::nullopt;
  }
  // With n numbers the last fills the remaining 5 - n bytes. For "127.1", n is 2 and the last
  // number must be below 2^24.
  if (numbers.back() >= (std::uint64_t{1} << (8U * (5 - numbers.size())))) return std::nullopt;
  std::uint64_t address = numbers.back();
  for (std::size_t i = 0; i + 1 < numbers.size(); ++i) {
    address += numbers[i] << (8U * (3 - i));
  }
  std::string out;
  for (int shift = 24; shift >= 0; shift -= 8) {
    out += std::to_string((address >> static_cast<unsigned>(shift)) & 0xFFU);
    if (shift > 0) out += '.';
  }
  return out;
}

// Reads up to eight 16-bit pieces and records where "::" occurred in `compress`. Afterwards it
// moves the pieces after that point to the end. Output is lowercase hex without leading zeros, and
// the longest zero run is compressed.
std::optional<std::string> parse_ipv6(std::string_view input) {
  std::array<std::uint16_t, 8> pieces{};
  std::size_t piece = 0;
  std::optional<std::size_t> compress;
  std::size_t i = 0;
  const auto at = [&](std::size_t k) { return k < input.size() ? input[k] : '\0'; };
  // A leading colon must be part of "::"; the compression then starts at piece 1.
  if (at(0) == ':') {
    if (at(1) != ':') return std::nullopt;
    i = 2;
    compress = ++piece;
  }
  while (i < input.size()) {
    if (piece == 8) return std::nullopt;
    // A colon here is the second of "::", because the first was consumed after the previous piece.
    // A second "::" fails.
    if (input[i] == ':') {
      if (compress) return std::nullopt;
      ++i;
      compress = ++piece;
      continue;
    }
    unsigned value = 0;
    std::size_t length = 0;
    // At most four hex digits per piece; a fifth is left unread and fails below as unexpected
    // text.
    while (length < 4 && i < input.size() && is_hex(input[i])) {
      value = value * 16 + static_cast<unsigned>(hex_value(input[i]));
      ++i;
      ++length;
    }
    if (at(i) == '.') {
      if (length == 0) return std::nullopt;
      i -= length;
      if (piece > 6) return std::nullopt;
      int numbers_seen = 0;
      while (i < input.size()) {
        int ipv4_piece = -1;
        if (numbers_seen > 0) {
          if (input[i] == '.' && numbers_seen < 4) {
            ++i;
          } else {
            return std::nullopt;
          }
        }
        if (!is_digit(at(i))) return std::nullopt;
        while (is_digit(at(i))) {
          const int number = input[i] - '0';
          if (ipv4_piece == -1) {
            ipv4_piece = number;
          } else if (ipv4_piece == 0) {
            return std::nullopt;
          } else {
            ipv4_piece = ipv4_piece * 10 + number;
          }
          if (ipv4_piece > 255) return std::nullopt;
          ++i;
        }
        pieces.at(piece) = static_cast<std::uint16_t>(pieces.at(piece) * 0x100 + ipv4_piece);
        ++numbers_seen;
        // Every two IPv4 numbers fill one 16-bit piece: 1.2 becomes 0x0102.
        if (numbers_seen == 2 || numbers_seen == 4) ++piece;
      }
      if (numbers_seen != 4) return std::nullopt;
      break;
    }
    if (at(i) == ':') {
      ++i;
      // A single trailing colon, as in "1:", fails.
      if (i >= input.size()) return std::nullopt;
    } else if (i < input.size()) {
      return std::nullopt;
    }
    pieces.at(piece++) = static_cast<std::uint16_t>(value);
  }
  if (compress) {
    // For "1::2" the pieces are 1 and 2 with compress at 1. One swap moves 2 from piece 1 to piece
    // 7, giving 1,0,0,0,0,0,0,2.
    std::size_t swaps = piece - *compress;
    piece = 7;
    while (piece != 0 && swaps > 0) {
      std::swap(pieces.at(piece), pieces.at(*compress + swaps - 1));
      --piece;
      --swaps;
    }
  } else if (piece != 8) {
    // Without "::" all eight pieces must be present.
    return std::nullopt;
  }

  // The first longest run of two or more zero pieces is written as "::".
  std::size_t best_start = 8;
  // Starting at 1 means a single zero piece is never compressed. The strict comparison keeps the
  // first run when two runs tie.
  std::size_t best_length = 1;
  for (std::size_t start = 0; start < 8;) {
    std::size_t end = start;
    while (end < 8 && pieces.at(end) == 0) ++end;
    if (end - start > best_length) {
      best_start = start;
      best_length = end - start;
    }
    start = std::max(end, start + 1);
  }
  std::string out = "[";
  bool ignore_zero = false;
  for (std::size_t k = 0; k < 8; ++k) {
    if (ignore_zero && pieces.at(k) == 0) continue;
    ignore_zero = false;
    if (k == best_start) {
      // A run starting at piece 0 writes "::"; elsewhere the previous piece's separator already
      // gives the first colon. 1,0,...,0,2 becomes "[1::2]" and all zeros become "[::]".
      out += k == 0 ? "::" : ":";
      ignore_zero = true;
      continue;
    }
    // Four characters fit any 16-bit value in hex, up to "ffff".
    std::array<char, 4> digits{};
    const auto result =
        std::to_chars(digits.data(), digits.data() + digits.size(), pieces.at(k), 16);
    out.append(digits.data(), result.ptr);
    if (k != 7) out += ':';
  }
  return out + "]";
}

// Bracketed text must close with ']' and is parsed as IPv6. Non-special schemes get an opaque host
// that keeps its case, refuses forbidden characters and percent-encodes controls and bytes of 0x80
// and above. Special schemes get a decoded, lowercased ASCII domain or a normalised IPv4 address.
std::optional<std::string> parse_host(std::string_view input, bool special) {
  if (!input.empty() && input.front() == '[') {
    if (input.back() != ']') return std::nullopt;
    return parse_ipv6(input.substr(1, input.size() - 2));
  }
  if (!special) {
    if (std::any_of(input.begin(), input.end(), forbidden_host_char)) return std::nullopt;
    std::string out;
    for (const char c : input) append_encoded(out, c, EncodeSet::kC0Control);
    return out;
  }
  std::string domain = percent_decode(input);
  // Internationalised names are not mapped here: a host that would need it is refused.
  if (std::any_of(domain.begin(), domain.end(),
                  [](char c) { return static_cast<unsigned char>(c) >= 0x80; })) {
    return std::nullopt;
  }
  std::transform(domain.begin(), domain.end(), domain.begin(), to_lower);
  for (const auto label : split(domain, '.')) {
    // Punycode labels are refused too, since they would also need the mapping.
    if (label.starts_with("xn--")) return std::nullopt;
  }
  if (domain.empty() || std::any_of(domain.begin(), domain.end(), forbidden_domain_char)) {
    return std::nullopt;
  }
  if (ends_in_number(domain)) return parse_ipv4(domain);
  return domain;
}

// --- the state machine ------------------------------------------------------------------------

bool single_dot(std::string_view segment) {
  // Dot segments are matched on the percent-encoded buffer, so "%2e" stands for '.'.
  return segment == "." || segment == "%2e" || segment == "%2E";
}

bool double_dot(std::string_view segment) {
  std::string lower(segment);
  std::transform(lower.begin(), lower.end(), lower.begin(), to_lower);
  return lower == ".." || lower == ".%2e" || lower == "%2e." || lower == "%2e%2e";
}

enum class State {
  kSchemeStart,
  kScheme,
  kSpecialAuthoritySlashes,
  kSpecialAuthorityIgnoreSlashes,
  kPathOrAuthority,
  kAuthority,
  kHost,
  kPort,
  kPathStart,
  kPath,
  kOpaquePath,
  kQuery,
  kFragment,
};

// A one-shot parser: run() must be called once on a fresh object, since all state persists in the
// members.
class Parser {
 public:
  explicit Parser(std::string input) : input_(std::move(input)) {}

  std::optional<Url> run() {
    // Runs one step past the end so every state sees the end of input.
    for (pointer_ = 0; pointer_ <= input_.size(); ++pointer_) {
      if (!step()) return std::nullopt;
    }
    return std::move(url_);
  }

 private:
  static constexpr int kEnd = -1;

  [[nodiscard]] int current() const {
    // Bytes are widened as unsigned, so a byte such as 0xFF is 255 and can never equal kEnd.
    return pointer_ < input_.size() ? static_cast<unsigned char>(input_[pointer_]) : kEnd;
  }
  // The text after the current byte; empty at or near the end.
  [[nodiscard]] std::string_view remaining() const {
    return pointer_ + 1 < input_.size() ? std::string_view(input_).substr(pointer_ + 1)
                                        : std::string_view();
  }
  [[nodiscard]] bool slash(int c) const { return c == '/' || (special_ && c == '\\'); }
  [[nodiscard]] bool authority_end(int c) const {
    return c == kEnd || slash(c) || c == '?' || c == '#';
  }
  void back() { --pointer_; }  // wraps below zero on purpose: the loop's ++ brings it back

  bool step() {
    const int c = current();
    switch (state_) {
      case State::kSchemeStart:
        if (c != kEnd && is_alpha(static_cast<char>(c))) {
          buffer_ += to_lower(static_cast<char>(c));
          state_ = State::kScheme;
          return true;
        }
        return false;  // no scheme, and there is no base URL to resolve against
      case State::kScheme:
        return scheme(c);
      case State::kSpecialAuthoritySlashes:
        // Two slashes are skipped together. For any other byte, back() lets the next state re-read
        // it, so "https:/h" and "https:h" still reach the authority.
        if (c == '/' && remaining().starts_with('/')) {
          ++pointer_;
        } else {
          back();
        }
        state_ = State::kSpecialAuthorityIgnoreSlashes;
        return true;
      case State::kSpecialAuthorityIgnoreSlashes:
        // Any further slashes or backslashes are skipped before the authority begins.
        if (c != '/' && c != '\\') {
          state_ = State::kAuthority;
          back();
        }
        return true;
      case State::kPathOrAuthority:
        // The first slash was already skipped by scheme(), so a second one means "//" and an
        // authority follows.
        if (c == '/') {
          state_ = State::kAuthority;
        } else {
          state_ = State::kPath;
          back();
        }
        return true;
      case State::kAuthority:
        return authority(c);
      case State::kHost:
        return host(c);
      case State::kPort:
        return port(c);
      case State::kPathStart:
        path_start(c);
        return true;
      case State::kPath:
        path(c);
        return true;
      case State::kOpaquePath:
        opaque_path(c);
        return true;
      case State::kQuery:
        if (c == '#') {
          url_.fragment.emplace();
          state_ = State::kFragment;
        } else if (c != kEnd) {
          append_encoded(*url_.query, static_cast<char>(c),
                         special_ ? EncodeSet::kSpecialQuery : EncodeSet::kQuery);
        }
        return true;
      case State::kFragment:
        if (c != kEnd) append_encoded(*url_.fragment, static_cast<char>(c), EncodeSet::kFragment);
        return true;
    }
    return false;
  }

  // Collects lowercase scheme characters until ':'. Any other byte fails, and so does input with
  // no colon, because there is no base URL to fall back on.
  bool scheme(int c) {
    const char ch = static_cast<char>(c);
    if (c != kEnd && (is_alpha(ch) || is_digit(ch) || ch == '+' || ch == '-' || ch == '.')) {
      buffer_ += to_lower(static_cast<char>(c));
      return true;
    }
    if (c != ':') return false;
    url_.scheme = std::move(buffer_);
    buffer_.clear();
    if (url_.scheme == "file") return false;  // the host never judges local files
    special_ = url_.special();
    if (special_) {
      state_ = State::kSpecialAuthoritySlashes;
    } else if (remaining().starts_with('/')) {
      state_ = State::kPathOrAuthority;
      ++pointer_;
    } else {
      // With no slash after the colon, as in "mailto:x", the rest is one opaque path.
      url_.has_opaque_path = true;
      state_ = State::kOpaquePath;
    }
    return true;
  }

  bool authority(int c) {
    if (c == '@') {
      // A later '@' means the earlier one belonged to the credentials: "a@b@h" yields the username
      // "a%40b" and the host "h".
      if (at_sign_seen_) buffer_.insert(0, "%40");
      at_sign_seen_ = true;
      for (const char b : buffer_) {
        // Only the first ':' separates the username from the password; later colons are encoded
        // into the password.
        if (b == ':' && !password_token_seen_) {
          password_token_seen_ = true;
          continue;
        }
        append_encoded(password_token_seen_ ? url_.password : url_.username, b,
                       EncodeSet::kUserinfo);
      }
      buffer_.clear();
      return true;
    }
    if (authority_end(c)) {
      if (at_sign_seen_ && buffer_.empty()) return false;
      pointer_ -= buffer_.size() + 1;
      buffer_.clear();
      state_ = State::kHost;
      return true;
    }
    buffer_ += static_cast<char>(c);
    return true;
  }

  bool host(int c) {
    // A colon inside brackets belongs to an IPv6 address, not to the port.
    if (c == ':' && !inside_brackets_) {
      if (buffer_.empty()) return false;
      url_.host = parse_host(buffer_, special_);
      if (!url_.host) return false;
      buffer_.clear();
      state_ = State::kPort;
      return true;
    }
    if (authority_end(c)) {
      back();
      if (special_ && buffer_.empty()) return false;
      url_.host = parse_host(buffer_, special_);
      if (!url_.host) return false;
      buffer_.clear();
      state_ = State::kPathStart;
      return true;
    }
    if (c == '[') inside_brackets_ = true;
    if (c == ']') inside_brackets_ = false;
    buffer_ += static_cast<char>(c);
    return true;
  }

  bool port(int c) {
    // Only digits are collected; any other byte before the end of the authority, as in "h:8a",
    // fails.
    if (c != kEnd && is_digit(static_cast<char>(c))) {
      buffer_ += static_cast<char>(c);
      return true;
    }
    if (!authority_end(c)) return false;
    if (!buffer_.empty()) {
      std::uint32_t number = 0;
      for (const char digit : buffer_) {
        number = number * 10 + static_cast<std::uint32_t>(digit - '0');
        // Checked after each digit, so a long run of digits fails before the 32-bit value can
        // overflow.
        if (number > 65535) return false;
      }
      const auto scheme = special_scheme(url_.scheme);
      // Leading zeros are allowed: "0443" on https equals the default and is dropped.
      if (scheme && scheme->default_port == number) {
        url_.port.reset();
      } else {
        url_.port = static_cast<std::uint16_t>(number);
      }
      buffer_.clear();
    }
    state_ = State::kPathStart;
    back();
    return true;
  }

  void path_start(int c) {
    if (special_) {
      state_ = State::kPath;
      if (!slash(c)) back();
    } else if (c == '?') {
      url_.query.emplace();
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::kFragment;
    } else if (c != kEnd) {
      state_ = State::kPath;
      if (c != '/') back();
    }
  }

  void path(int c) {
    if (!(authority_end(c))) {
      append_encoded(buffer_, static_cast<char>(c), EncodeSet::kPath);
      return;
    }
    const bool more_follows = slash(c);
    if (double_dot(buffer_)) {
      if (!url_.path.empty()) url_.path.pop_back();
      if (!more_follows) url_.path.emplace_back();
    } else if (single_dot(buffer_)) {
      if (!more_follows) url_.path.emplace_back();
    } else {
      // Backslashes in non-special paths are ordinary bytes here, since slash() counts them only
      // for special schemes.
      url_.path.push_back(buffer_);
    }
    buffer_.clear();
    if (c == '?') {
      url_.query.emplace();
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::kFragment;
    }
  }

  void opaque_path(int c) {
    if (c == '?') {
      url_.query.emplace();
      state_ = State::kQuery;
    } else if (c == '#') {
      url_.fragment.emplace();
      state_ = State::kFragment;
    } else if (c != kEnd) {
      // Only controls and bytes of 0x80 and above are encoded; spaces are kept as they are.
      append_encoded(url_.opaque_path, static_cast<char>(c), EncodeSet::kC0Control);
    }
  }

  std::string input_;
  std::size_t pointer_ = 0;
  State state_ = State::kSchemeStart;
  // Shared across states: the scheme, the authority and userinfo, the host, the port digits and
  // each path segment in turn. Every state clears it when it hands over.
  std::string buffer_;
  Url url_;
  bool special_ = false;
  // These flags persist across repeated '@' signs, so only the very first ':' of all the
  // credentials splits off the password.
  bool at_sign_seen_ = false;
  bool password_token_seen_ = false;
  bool inside_brackets_ = false;
};

// Leading and trailing C0 controls and spaces go, and so do tabs and newlines anywhere.
std::string preprocess(std::string_view input) {
  // The unsigned cast keeps UTF-8 bytes of 0x80 and above from being stripped.
  const auto outside = [](char c) { return static_cast<unsigned char>(c) <= 0x20; };
  while (!input.empty() && outside(input.front())) input.remove_prefix(1);
  while (!input.empty() && outside(input.back())) input.remove_suffix(1);
  std::string out;
  out.reserve(input.size());
  for (const char c : input) {
    if (c != '\t' && c != '\n' && c != '\r') out += c;
  }
  return out;
}

}  // namespace

bool Url::special() const { return special_scheme(scheme).has_value(); }

// Segments are joined with a leading slash each: "a" and "b" give "/a/b", one empty segment gives
// "/", and no segments give "".
std::string Url::pathname() const {
  if (has_opaque_path) return opaque_path;
  std::string out;
  for (const auto& segment : path) out += "/" + segment;
  return out;
}

std::string Url::href() const {
  std::string out = scheme + ":";
  if (host) {
    out += "//";
    // Userinfo appears only when one part is non-empty, and the port only when it was not the
    // scheme's default.
    if (!username.empty() || !password.empty()) {
      out += username;
      if (!password.empty()) out += ":" + password;
      out += "@";
    }
    out += *host;
    if (port) out += ":" + std::to_string(*port);
  } else if (!has_opaque_path && path.size() > 1 && path.front().empty()) {
    out += "/.";  // keeps "//" at the start of the path from reading as an authority
  }
  out += pathname();
  if (query) out += "?" + *query;
  if (fragment) out += "#" + *fragment;
  return out;
}

std::string Url::origin() const {
  if (scheme == "blob") {
    const auto inner = parse_url(pathname());
    return inner && (inner->scheme == "http" || inner->scheme == "https") ? inner->origin()
                                                                          : "null";
  }
  // Non-special schemes and host-less URLs get the opaque origin "null", so two such URLs compare
  // equal as origins.
  if (!special() || !host) return "null";
  std::string out = scheme + "://" + *host;
  if (port) out += ":" + std::to_string(*port);
  return out;
}

std::optional<Url> parse_url(std::string_view input) {
  // UTF-8 is checked on the raw input before preprocessing.
  if (!valid_utf8(input)) return std::nullopt;
  return Parser(preprocess(input)).run();
}

// Splits on '&' and then on the first '='. '+' becomes a space before decoding, so "%2B" stays a
// literal '+'. "a=b=c&&d" gives ("a","b=c") and ("d","").
std::vector<std::pair<std::string, std::string>> query_pairs(std::string_view query) {
  std::vector<std::pair<std::string, std::string>> pairs;
  for (const auto sequence : split(query, '&')) {
    if (sequence.empty()) continue;
    const std::size_t equals = sequence.find('=');
    std::string name(sequence.substr(0, equals));
    std::string value(equals == std::string_view::npos ? std::string_view()
                                                       : sequence.substr(equals + 1));
    std::replace(name.begin(), name.end(), '+', ' ');
    std::replace(value.begin(), value.end(), '+', ' ');
    pairs.emplace_back(percent_decode(name), percent_decode(value));
  }
  return pairs;
}

}  // namespace korvo
