/*
 * Converts between bytes and unpadded base64url text. `encode` packs every 3 bytes into 4 six-bit
 * characters and writes 2 or 3 characters for a trailing 1 or 2 bytes. `decode` collects six bits
 * per character, emits a byte whenever 8 bits are buffered, and refuses any text that `encode`
 * could not have produced.
 */
#include "korvo/base64url.h"

#include <array>

namespace korvo::base64url {
namespace {

constexpr std::string_view kAlphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

// Returns -1 for '=', whitespace and anything else outside kAlphabet, which makes decode refuse
// them.
int value_of(char c) {
  if (c >= 'A' && c <= 'Z') return c - 'A';
  if (c >= 'a' && c <= 'z') return c - 'a' + 26;
  if (c >= '0' && c <= '9') return c - '0' + 52;
  if (c == '-') return 62;
  if (c == '_') return 63;
  return -1;
}

}  // namespace

std::string encode(std::span<const unsigned char> bytes) {
  std::string out;
  // Four characters per three bytes, rounded up: 5 bytes give (20 + 2) / 3 = 7 characters.
  out.reserve((bytes.size() * 4 + 2) / 3);
  std::size_t i = 0;
  for (; i + 3 <= bytes.size(); i += 3) {
    const unsigned n = (bytes[i] << 16U) | (bytes[i + 1] << 8U) | bytes[i + 2];
    out += kAlphabet[(n >> 18U) & 63U];
    out += kAlphabet[(n >> 12U) & 63U];
    out += kAlphabet[(n >> 6U) & 63U];
    out += kAlphabet[n & 63U];
  }
  const std::size_t rest = bytes.size() - i;
  // One leftover byte is 8 bits, so two characters (12 bits, the last 4 zero); two leftover bytes
  // are 16 bits, so three characters.
  if (rest == 1) {
    const unsigned n = bytes[i] << 16U;
    out += kAlphabet[(n >> 18U) & 63U];
    out += kAlphabet[(n >> 12U) & 63U];
  } else if (rest == 2) {
    const unsigned n = (bytes[i] << 16U) | (bytes[i + 1] << 8U);
    out += kAlphabet[(n >> 18U) & 63U];
    out += kAlphabet[(n >> 12U) & 63U];
    out += kAlphabet[(n >> 6U) & 63U];
  }
  return out;
}

std::string encode(std::string_view bytes) {
  return encode(std::span(reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size()));
}

std::optional<std::string> decode(std::string_view text) {
  // A length of 1 mod 4 leaves only 6 bits for the last group, less than a byte, so no encoding
  // has it; 2 and 3 are the valid tail lengths.
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned buffer = 0;
  int bits = 0;
  for (const char c : text) {
    const int v = value_of(c);
    if (v < 0) return std::nullopt;
    // Older bits shift off the top of the unsigned buffer harmlessly, because at most 13 low bits
    // are ever read back.
    buffer = (buffer << 6U) | static_cast<unsigned>(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out += static_cast<char>((buffer >> static_cast<unsigned>(bits)) & 0xFFU);
    }
  }
  // Leftover bits must be zero, or another text would decode to the same bytes.
  if ((buffer & ((1U << static_cast<unsigned>(bits)) - 1U)) != 0) return std::nullopt;
  return out;
}

}  // namespace korvo::base64url
