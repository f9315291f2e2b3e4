/*
 * Checks a DPoP proof JWT in a fixed order: header form, then the signature under the public key
 * the header carries, then the claims htm and htu, the iat window, jti, nonce and ath. It throws
 * DpopError at the first failure, with a message naming that check. On success it returns the
 * key's thumbprint, the jti and the iat.
 */
#include "korvo/direct/dpop.h"

#include "korvo/base64url.h"
#include "korvo/crypto.h"
#include "korvo/jwt.h"

namespace korvo::direct {
namespace {

// A missing or non-string claim reads as an empty string rather than throwing a json type error.
std::string string_claim(const nlohmann::json& claims, const char* name) {
  const auto it = claims.find(name);
  return it != claims.end() && it->is_string() ? it->get<std::string>() : std::string();
}

}  // namespace

DpopProof verify_dpop_proof(std::string_view proof, const DpopExpectation& expected) {
  const auto decoded = jwt::decode(proof);
  if (!decoded) throw DpopError("The DPoP proof is malformed.");
  const auto& header = decoded->header;
  if (header.value("typ", "") != "dpop+jwt" || header.value("alg", "") != "ES256" ||
      !header.contains("jwk") || !header["jwk"].is_object())
    throw DpopError("The DPoP proof header is invalid.");
  const auto& jwk = header["jwk"];
  // A proof carries a public key only.
  if (jwk.contains("d")) throw DpopError("The DPoP proof header is invalid.");
  const auto key = crypto::EcKey::from_public_jwk(jwk);
  const auto thumbprint = crypto::jwk_thumbprint(jwk);
  // An unparseable key, a failed thumbprint and a bad signature all give the same message.
  if (!key || !thumbprint || !key->verify(decoded->signing_input, decoded->signature))
    throw DpopError("The DPoP proof signature is invalid.");

  const auto& claims = decoded->claims;
  if (string_claim(claims, "htm") != expected.method || string_claim(claims, "htu") != expected.url)
    throw DpopError("The DPoP proof names another request.");
  // iat must be an integer within now ± max_skew, both ends included; with now 1000 and max_skew
  // 300, 700 and 1300 pass and 1301 fails.
  const auto iat = claims.find("iat");
  if (iat == claims.end() || !iat->is_number_integer() ||
      iat->get<std::int64_t>() < expected.now - expected.max_skew ||
      iat->get<std::int64_t>() > expected.now + expected.max_skew)
    throw DpopError("The DPoP proof is too old or from the future.");
  const auto jti = string_claim(claims, "jti");
  if (jti.empty()) throw DpopError("The DPoP proof has no jti.");
  // The nonce and ath are compared with constant_time_equal.
  if (!crypto::constant_time_equal(string_claim(claims, "nonce"), expected.nonce))
    throw DpopError("The DPoP proof nonce is invalid.");
  // ath is the base64url encoding of the SHA-256 of the access token the caller presents, so the
  // proof only fits that token.
  const auto ath = base64url::encode(crypto::sha256(expected.access_token));
  if (!crypto::constant_time_equal(string_claim(claims, "ath"), ath))
    throw DpopError("The DPoP proof does not match the access token.");
  return {*thumbprint, jti, iat->get<std::int64_t>()};
}

}  // namespace korvo::direct
