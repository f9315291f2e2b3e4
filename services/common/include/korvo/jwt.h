// Compact ES256 JSON Web Tokens: minting, reading and checking signatures.
// Claim checks (iss, aud, exp…) belong to the caller, which knows what it expects.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "korvo/crypto.h"

namespace korvo::jwt {

struct Decoded {
  nlohmann::json header;      // always an object
  nlohmann::json claims;      // always an object
  std::string signing_input;  // "<header>.<payload>" as received
  std::string signature;      // raw bytes
};

// Signs header+claims with ES256; `header` gets "alg":"ES256" (other members kept).
std::string encode(const nlohmann::json& header, const nlohmann::json& claims,
                   const crypto::EcKey& key);

// Splits and parses without checking the signature; nullopt for anything that is not
// three base64url parts whose first two are JSON objects.
std::optional<Decoded> decode(std::string_view token);

// Decodes and checks an ES256 signature against one public JWK.
std::optional<Decoded> verify(std::string_view token, const nlohmann::json& jwk);
// Same, picking the key from a JWKS ({"keys":[…]}) by the token's `kid`.
std::optional<Decoded> verify_with_jwks(std::string_view token, const nlohmann::json& jwks);

}  // namespace korvo::jwt
