/*
 * Builds the byte string that both ends of the direct handshake sign and hash. Every element goes
 * through append_field as a four-byte big-endian length followed by its bytes. Before that,
 * integers become fixed-width big-endian bytes, UUIDs become 16 raw bytes and EC public keys
 * become sorted JSON text. handshake_transcript fixes the order of the fields, and
 * acceptance_input appends the account, the token jti and the thumbprint to a finished transcript.
 */
#include "korvo/direct/transcript.h"

#include <algorithm>
#include <cctype>
#include <nlohmann/json.hpp>
#include <stdexcept>

namespace korvo::direct {
namespace {

constexpr std::string_view kTranscriptLabel = "korvonote-direct/v2";
constexpr std::string_view kModeLabel = "none-web-compatible";
constexpr std::int32_t kProtocolVersion = 2;

template <typename Integer>
std::string big_endian(Integer value) {
  // Casting to unsigned first makes the right shifts fill with zeros, so a negative value is
  // written as its two's-complement bytes: int32 -1 gives ff ff ff ff.
  auto bits = static_cast<std::make_unsigned_t<Integer>>(value);
  std::string out(sizeof(Integer), '\0');
  // The loop fills from the last byte back, so the most significant byte comes first: int32 2
  // becomes 00 00 00 02.
  for (std::size_t i = sizeof(Integer); i-- > 0;) {
    out[i] = static_cast<char>(bits & 0xffU);
    bits >>= 8U;
  }
  return out;
}

void append_field(std::string& out, std::string_view bytes) {
  // The length prefix keeps fields from running together, so "ab" then "c" and "a" then "bc" give
  // different output.
  out += big_endian(static_cast<std::int32_t>(bytes.size()));
  out += bytes;
}

int hex_value(char c) {
  if (c >= '0' && c <= '9') return c - '0';
  const auto lower = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
  if (lower >= 'a' && lower <= 'f') return lower - 'a' + 10;
  return -1;
}

}  // namespace

std::string canonical_key_text(const EcPublicKeyText& key) {
  // nlohmann::json keeps object members sorted, which is the order RFC 7638 wants.
  return nlohmann::json{{"crv", "P-256"}, {"kty", "EC"}, {"x", key.x}, {"y", key.y}}.dump();
}

// Hyphens are dropped wherever they stand, and only the count of 32 hex digits, in either case, is
// checked. Each pair then becomes one byte, so "a1" gives 0xa1.
std::string uuid_bytes(std::string_view uuid) {
  std::string hex;
  std::copy_if(uuid.begin(), uuid.end(), std::back_inserter(hex), [](char c) { return c != '-'; });
  if (hex.size() != 32) throw std::invalid_argument("UUID is invalid.");
  std::string out(16, '\0');
  for (std::size_t i = 0; i < 16; ++i) {
    const int high = hex_value(hex[2 * i]);
    const int low = hex_value(hex[(2 * i) + 1]);
    if (high < 0 || low < 0) throw std::invalid_argument("UUID is invalid.");
    out[i] = static_cast<char>((high << 4) | low);
  }
  return out;
}

std::string handshake_transcript(const TranscriptFields& fields) {
  std::string hostname = fields.hostname;
  // Lower-casing lets a client that sent "NAS.Example:7445" produce the same transcript as one
  // that sent "nas.example:7445".
  std::transform(hostname.begin(), hostname.end(), hostname.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  std::string out;
  append_field(out, kTranscriptLabel);
  // Numbers are wrapped like any other field, so the version appears as 00 00 00 04 followed by 00
  // 00 00 02. The width of each number follows the type of its field.
  append_field(out, big_endian(kProtocolVersion));
  append_field(out, kModeLabel);
  append_field(out, uuid_bytes(fields.instance_id));
  append_field(out, big_endian(fields.instance_epoch));
  append_field(out, hostname);
  append_field(out, big_endian(fields.nas_key_version));
  append_field(out, canonical_key_text(fields.client_ephemeral_key));
  append_field(out, fields.client_nonce);
  append_field(out, canonical_key_text(fields.server_ephemeral_key));
  append_field(out, fields.server_nonce);
  append_field(out, fields.signing_key_id);
  return out;
}

std::string acceptance_input(std::string_view transcript, std::string_view account_id,
                             std::string_view token_jti, std::string_view thumbprint) {
  // Unlike the transcript fields, these three values are appended with no length prefixes.
  std::string out(transcript);
  out += account_id;
  out += token_jti;
  out += thumbprint;
  return out;
}

}  // namespace korvo::direct
