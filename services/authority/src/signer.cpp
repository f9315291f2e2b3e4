/*
 * Signs and checks the authority's ES256 tokens with one EC key kept in a PEM file. open_or_create
 * makes the key on first start, and the constructor derives the public JWK, whose thumbprint
 * becomes the kid put in every token header and in the published key set. Access tokens and ID
 * tokens differ by the typ header, and each verify method checks that typ, so one kind is never
 * accepted as the other.
 */
#include "signer.h"

#include "korvo/jwt.h"
#include "store.h"

namespace korvo::authority {
namespace {

constexpr const char* kKeyFile = "signing-key.pem";
constexpr std::int64_t kIdTokenLifetime = 3600;

}  // namespace

TokenSigner::TokenSigner(crypto::EcKey key, std::string issuer)
    : key_(std::move(key)), public_jwk_(key_.public_jwk()), issuer_(std::move(issuer)) {
  // The kid is the key's JWK thumbprint, so it changes only when the key does.
  kid_ = *crypto::jwk_thumbprint(public_jwk_);
  public_jwk_["kid"] = kid_;
  public_jwk_["use"] = "sig";
  public_jwk_["alg"] = "ES256";
}

TokenSigner TokenSigner::open_or_create(const std::filesystem::path& dir, std::string issuer) {
  const auto file = dir / kKeyFile;
  if (!std::filesystem::exists(file)) {
    const auto key = crypto::EcKey::generate();
    // The key is written under a temporary name and then renamed, so the final file name never
    // points at a half-written key.
    const auto temporary = dir / (std::string(kKeyFile) + ".new");
    key.save_private_pem(temporary);
    std::filesystem::rename(temporary, file);
  }
  return open_existing(dir, std::move(issuer));
}

TokenSigner TokenSigner::open_existing(const std::filesystem::path& dir, std::string issuer) {
  return {crypto::EcKey::load_private_pem(dir / kKeyFile), std::move(issuer)};
}

nlohmann::json TokenSigner::jwks() const {
  return {{"keys", nlohmann::json::array({public_jwk_})}};
}

std::string TokenSigner::access_token(const AccessTokenRequest& request, std::int64_t now) const {
  // aud comes from audience_for, so the scope list decides which resource accepts the token.
  nlohmann::json claims = {{"iss", issuer_},
                           {"sub", request.subject},
                           {"aud", audience_for(request.scopes)},
                           {"client_id", request.client_id},
                           {"scope", join_scopes(request.scopes)},
                           {"iat", now},
                           {"exp", now + request.lifetime},
                           {"jti", crypto::random_token(16)},
                           {"email_verified", request.email_verified}};
  // Given a key thumbprint, the token carries cnf.jkt, which ties it to that key.
  if (request.jkt) claims["cnf"] = {{"jkt", *request.jkt}};
  return jwt::encode({{"typ", "at+jwt"}, {"kid", kid_}}, claims, key_);
}

std::string TokenSigner::id_token(const Account& account, std::string_view client_id,
                                  std::int64_t now, std::string_view nonce) const {
  nlohmann::json claims = {{"iss", issuer_},
                           {"sub", account.id},
                           {"aud", client_id},
                           {"iat", now},
                           {"exp", now + kIdTokenLifetime},
                           {"email", account.email},
                           {"name", account.name},
                           {"email_verified", account.email_verified}};
  // An empty nonce leaves the claim out.
  if (!nonce.empty()) claims["nonce"] = nonce;
  return jwt::encode({{"typ", "JWT"}, {"kid", kid_}}, claims, key_);
}

std::optional<nlohmann::json> TokenSigner::verify_access_token(std::string_view token,
                                                               std::string_view audience,
                                                               std::int64_t now) const {
  const auto decoded = jwt::verify(token, public_jwk_);
  // The signature is checked against the one public key first; typ at+jwt then rules out ID
  // tokens.
  if (!decoded || decoded->header.value("typ", nlohmann::json()) != "at+jwt") return std::nullopt;
  const auto& claims = decoded->claims;
  const auto exp = claims.find("exp");
  // exp must be an integer later than now, so a token whose exp equals now is already refused.
  if (claims.value("iss", nlohmann::json()) != issuer_ ||
      claims.value("aud", nlohmann::json()) != audience || exp == claims.end() ||
      !exp->is_number_integer() || exp->get<std::int64_t>() <= now ||
      !claims.value("sub", nlohmann::json()).is_string()) {
    return std::nullopt;
  }
  return claims;
}

std::optional<nlohmann::json> TokenSigner::verify_id_token_hint(std::string_view token,
                                                                std::string_view client_id) const {
  const auto decoded = jwt::verify(token, public_jwk_);
  if (!decoded || decoded->header.value("typ", nlohmann::json()) != "JWT") return std::nullopt;
  const auto& claims = decoded->claims;
  // Only iss, aud and sub are compared here, not exp, so a hint is still accepted after its ID
  // token has expired.
  if (claims.value("iss", nlohmann::json()) != issuer_ ||
      claims.value("aud", nlohmann::json()) != client_id ||
      !claims.value("sub", nlohmann::json()).is_string()) {
    return std::nullopt;
  }
  return claims;
}

}  // namespace korvo::authority
