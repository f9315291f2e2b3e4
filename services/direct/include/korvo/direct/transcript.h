// The handshake transcript and acceptance input of a Direct session; the client builds the
// same bytes, so every field is framed exactly as it does.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvo::direct {

struct EcPublicKeyText {
  std::string x;
  std::string y;
};

struct TranscriptFields {
  std::string instance_id;
  std::int64_t instance_epoch = 0;
  std::string hostname;
  std::int32_t nas_key_version = 0;
  EcPublicKeyText client_ephemeral_key;
  std::string client_nonce;
  EcPublicKeyText server_ephemeral_key;
  std::string server_nonce;
  std::string signing_key_id;
};

// {"crv":"P-256","kty":"EC","x":…,"y":…} with no white space.
std::string canonical_key_text(const EcPublicKeyText& key);

// The 16 bytes of a UUID; throws std::invalid_argument("UUID is invalid.") otherwise.
std::string uuid_bytes(std::string_view uuid);

std::string handshake_transcript(const TranscriptFields& fields);

// Plain concatenation, without length fields.
std::string acceptance_input(std::string_view transcript, std::string_view account_id,
                             std::string_view token_jti, std::string_view thumbprint);

}  // namespace korvo::direct
