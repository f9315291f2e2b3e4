/*
 * Mints and checks the signed tokens of the direct service. Both minters build a header naming the
 * signing key's kid and a claim set stamped with iat and with an exp a fixed lifetime later, then
 * pass them to jwt::encode. verified_claims goes the other way: it checks a token's header and its
 * signature against a public key found by kid, then returns the claims.
 */
#include "korvo/direct/tokens.h"

#include "korvo/jwt.h"

namespace korvo::direct {

std::string mint_status_token(const InstanceRecord& instance, const SigningKey& key,
                              std::int64_t now) {
  // The typ keeps status tokens apart from access tokens, so verified_claims refuses a token
  // called with the other type even when both are signed under the same key.
  const nlohmann::json header = {{"typ", kStatusType}, {"kid", key.kid}};
  // The instance is active only when its status is exactly "ready"; every other status text mints
  // a status with active set to false.
  const nlohmann::json claims = {
      {"aud", kStatusAudience},
      {"instance_id", instance.id},
      {"owner_sub", instance.owner_sub},
      {"hostname", instance.hostname},
      {"instance_epoch", instance.epoch},
      {"key_version", instance.key_version},
      {"signing_jkt", crypto::jwk_thumbprint(instance.signing_key).value_or("")},
      {"agreement_jkt", crypto::jwk_thumbprint(instance.agreement_key).value_or("")},
      {"active", instance.status == "ready"},
      {"iat", now},
      {"exp", now + kStatusLifetime}};
  return jwt::encode(header, claims, key.key);
}

std::string mint_access_token(const AccessGrant& grant, const SigningKey& key, std::int64_t now) {
  const nlohmann::json header = {{"typ", kAccessType}, {"kid", key.kid}};
  // cnf.jkt binds the token to grant.thumbprint. Each call also draws a fresh random jti, so two
  // tokens minted in the same second for the same grant still differ.
  const nlohmann::json claims = {{"aud", kAccessAudience},
                                 {"sub", grant.account},
                                 {"instance_id", grant.instance_id},
                                 {"instance_epoch", grant.instance_epoch},
                                 {"scope", grant.scope},
                                 {"email_verified", grant.email_verified},
                                 {"cnf", {{"jkt", grant.thumbprint}}},
                                 {"jti", crypto::random_token(16)},
                                 {"iat", now},
                                 {"exp", now + kAccessLifetime}};
  return jwt::encode(header, claims, key.key);
}

std::optional<nlohmann::json> verified_claims(std::string_view token, std::string_view type,
                                              const KeyLookup& keys) {
  const auto decoded = jwt::decode(token);
  // alg is pinned to ES256 and typ must equal the caller's type before any key is looked up, so a
  // token of another kind or algorithm is refused without consulting the key set.
  if (!decoded || decoded->header.value("alg", "") != "ES256" ||
      decoded->header.value("typ", "") != type || !decoded->header.contains("kid") ||
      !decoded->header["kid"].is_string())
    return std::nullopt;
  // keys maps a kid to a public JWK; an unknown kid yields nothing and the token is refused.
  const auto jwk = keys(decoded->header["kid"].get<std::string>());
  if (!jwk) return std::nullopt;
  const auto key = crypto::EcKey::from_public_jwk(*jwk);
  if (!key || !key->verify(decoded->signing_input, decoded->signature)) return std::nullopt;
  // Only the header and the signature are checked here; aud, exp and the other claims come back
  // unexamined.
  return decoded->claims;
}

}  // namespace korvo::direct
