// The primitives of a Direct session on OpenSSL 3: HKDF-SHA256, AES-256-GCM, P-256 ECDH and
// the key schedule and frame layout both peers share.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "korvo/crypto.h"

namespace korvo::direct {

// RFC 5869; throws crypto::CryptoError for lengths beyond 255 blocks.
std::string hkdf_sha256(std::string_view ikm, std::string_view salt, std::string_view info,
                        std::size_t length);

// AES-GCM with the 16-byte tag appended; the key is 16, 24 or 32 bytes, the IV 12.
std::string aes_gcm_seal(std::string_view key, std::string_view iv, std::string_view aad,
                         std::string_view plaintext);
// nullopt when the tag does not verify.
std::optional<std::string> aes_gcm_open(std::string_view key, std::string_view iv,
                                        std::string_view aad, std::string_view sealed);

// The 32-byte x-coordinate of private scalar × the peer's DER (SubjectPublicKeyInfo) key;
// nullopt when the peer key is not a valid P-256 point.
std::optional<std::string> ecdh_p256_der(std::string_view private_scalar,
                                         std::string_view peer_public_der);

// The same with the peer's key as a JWK {"kty":"EC","crv":"P-256","x","y"}; nullopt when
// it is malformed or not on the curve.
std::optional<std::string> ecdh_p256_jwk(std::string_view private_scalar,
                                         const nlohmann::json& peer_jwk);

// A fresh P-256 agreement key: its 32-byte private scalar and public JWK.
struct AgreementKey {
  std::string scalar;
  nlohmann::json public_jwk;
};
AgreementKey generate_agreement_key();

// ECDSA P-256/SHA-256 over a DER signature (the form OpenSSL produces).
bool verify_es256_der(std::string_view public_der, std::string_view data,
                      std::string_view der_signature);

struct SessionSecrets {
  std::string hs_c2s, hs_s2c, handshake_nonce_c2s, handshake_nonce_s2c;
  std::string app_c2s, app_s2c, nonce_c2s, nonce_s2c;
};

// Input key material: the instance agreement followed by the ephemeral one; salt: the
// transcript hash. Both agreements are zeroed afterwards.
SessionSecrets derive_session_secrets(std::string& instance_agreement,
                                      std::string& ephemeral_agreement,
                                      std::string_view transcript_hash);

// The base nonce with its last 8 bytes XORed with the big-endian counter.
std::string message_iv(std::string_view base_nonce, std::uint64_t counter);

// 0x02, session id, int64 sequence, type byte, request id: 42 bytes.
std::string frame_associated_data(std::string_view session_id, std::int64_t sequence,
                                  std::uint8_t type, std::string_view request_id);

}  // namespace korvo::direct
