// The authority's signing key and the tokens it signs: access tokens for the note service
// and the account API, id tokens for the clients.
#pragma once

#include <cstdint>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>

#include "korvo/crypto.h"
#include "scopes.h"

namespace korvo::authority {

struct Account;

struct AccessTokenRequest {
  std::string subject;  // account id
  std::string client_id;
  Scopes scopes;
  std::optional<std::string> jkt;  // proof-key binding (cnf.jkt)
  std::int64_t lifetime = 900;
  bool email_verified = false;  // the note service refuses writes from unverified accounts
};

class TokenSigner {
 public:
  // Loads the key from `dir`, generating and saving it (0600) on first start.
  static TokenSigner open_or_create(const std::filesystem::path& dir, std::string issuer);
  // Loads an existing key only; for the admin commands, which must never make a new one.
  static TokenSigner open_existing(const std::filesystem::path& dir, std::string issuer);

  [[nodiscard]] const std::string& issuer() const { return issuer_; }
  [[nodiscard]] const std::string& kid() const { return kid_; }
  [[nodiscard]] nlohmann::json jwks() const;

  [[nodiscard]] std::string access_token(const AccessTokenRequest& request, std::int64_t now) const;
  // `nonce`: the authorization request's, echoed when not empty.
  [[nodiscard]] std::string id_token(const Account& account, std::string_view client_id,
                                     std::int64_t now, std::string_view nonce) const;

  // Claims of an access token signed here for `audience` and still valid at `now`.
  [[nodiscard]] std::optional<nlohmann::json> verify_access_token(std::string_view token,
                                                                  std::string_view audience,
                                                                  std::int64_t now) const;
  // Claims of an id token signed here for `client_id`; expiry is not checked, since a
  // logout hint is often an old token.
  [[nodiscard]] std::optional<nlohmann::json> verify_id_token_hint(
      std::string_view token, std::string_view client_id) const;

 private:
  TokenSigner(crypto::EcKey key, std::string issuer);
  crypto::EcKey key_;
  nlohmann::json public_jwk_;
  std::string issuer_;
  std::string kid_;
};

}  // namespace korvo::authority
