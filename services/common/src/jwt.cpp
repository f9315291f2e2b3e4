/*
 * Builds and checks compact ES256 JSON Web Tokens made of three base64url parts joined by dots.
 * encode signs the header and claims with an EcKey. decode only splits and parses the token, and
 * keeps the exact signed text as signing_input. verify adds the alg check and the signature check
 * against one public JWK, and verify_with_jwks picks that JWK from a key set by the token's kid
 * and then hands off to verify.
 */
#include "korvo/jwt.h"

#include "korvo/base64url.h"

namespace korvo::jwt {
namespace {

// Decodes one token part and accepts it only if it is a JSON object. parse runs with exceptions
// off, so malformed JSON comes back as discarded instead of throwing, and a valid array such as
// [1] is refused too.
std::optional<nlohmann::json> json_object(std::string_view part) {
  const auto text = base64url::decode(part);
  if (!text) return std::nullopt;
  auto value = nlohmann::json::parse(*text, nullptr, false);
  if (value.is_discarded() || !value.is_object()) return std::nullopt;
  return value;
}

}  // namespace

std::string encode(const nlohmann::json& header, const nlohmann::json& claims,
                   const crypto::EcKey& key) {
  nlohmann::json h = header;
  // Any alg the caller put in the header is overwritten, so the header always names the algorithm
  // this key signs with.
  h["alg"] = "ES256";
  std::string input = base64url::encode(h.dump()) + "." + base64url::encode(claims.dump());
  const std::string signature = key.sign(input);
  return input + "." + base64url::encode(signature);
}

std::optional<Decoded> decode(std::string_view token) {
  const auto first = token.find('.');
  if (first == std::string_view::npos) return std::nullopt;
  const auto second = token.find('.', first + 1);
  // Exactly two dots are required: both 'a.b' and 'a.b.c.d' fail here.
  if (second == std::string_view::npos || token.find('.', second + 1) != std::string_view::npos) {
    return std::nullopt;
  }
  auto header = json_object(token.substr(0, first));
  auto claims = json_object(token.substr(first + 1, second - first - 1));
  auto signature = base64url::decode(token.substr(second + 1));
  if (!header || !claims || !signature) return std::nullopt;
  // signing_input is the raw token text before the second dot, not re-encoded JSON, so
  // verification checks exactly the bytes that were signed.
  return Decoded{std::move(*header), std::move(*claims), std::string(token.substr(0, second)),
                 std::move(*signature)};
}

std::optional<Decoded> verify(std::string_view token, const nlohmann::json& jwk) {
  auto decoded = decode(token);
  if (!decoded) return std::nullopt;
  const auto alg = decoded->header.find("alg");
  // The header must say ES256, so a token claiming another alg, such as none, is refused before
  // any key is built.
  if (alg == decoded->header.end() || *alg != "ES256") return std::nullopt;
  const auto key = crypto::EcKey::from_public_jwk(jwk);
  if (!key || !key->verify(decoded->signing_input, decoded->signature)) return std::nullopt;
  return decoded;
}

std::optional<Decoded> verify_with_jwks(std::string_view token, const nlohmann::json& jwks) {
  const auto decoded = decode(token);
  if (!decoded || !jwks.is_object()) return std::nullopt;
  const auto kid = decoded->header.find("kid");
  const auto keys = jwks.find("keys");
  if (kid == decoded->header.end() || !kid->is_string() || keys == jwks.end() ||
      !keys->is_array()) {
    return std::nullopt;
  }
  for (const auto& jwk : *keys) {
    // Only the first key whose kid equals the token's is tried, and its verify result is returned
    // as is. A key without a kid yields null, which never equals the string kid.
    if (jwk.is_object() && jwk.value("kid", nlohmann::json()) == *kid) return verify(token, jwk);
  }
  return std::nullopt;
}

}  // namespace korvo::jwt
