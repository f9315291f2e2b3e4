// The account API and the discovery documents the clients and the note service read.
#include "app.h"

namespace korvo::authority {
namespace {

// Every rejection in profile goes through here, so each one is a 401 carrying a WWW-Authenticate
// header that names invalid_token.
http::Response unauthorized(std::string_view message) {
  http::Response response = http::error(401, message);
  response.set_header("WWW-Authenticate", "Bearer error=\"invalid_token\"");
  return response;
}

}  // namespace

// Returns the signed-in account's profile. The token must come as a Bearer header, be accepted by
// signer_ for "account" at the clock's current time, carry the account scope, and name an account
// that still exists. Any failure is a 401.
http::Response App::profile(const http::Request& request) {
  const std::string authorization = request.header("Authorization");
  constexpr std::string_view kBearer = "Bearer ";
  // The prefix match is case-sensitive and needs the single space, so "bearer x" is refused.
  if (!authorization.starts_with(kBearer)) return unauthorized("Sign-in required.");
  const auto claims =
      signer_.verify_access_token(authorization.substr(kBearer.size()), "account", clock_());
  if (!claims) return unauthorized("The access token is not valid for the account API.");
  // A missing scope claim reads as empty, and a scope string that parse_scopes rejects is treated
  // the same as one lacking account.
  const auto scopes = parse_scopes(claims->value("scope", ""));
  if (!scopes || !scopes->contains("account")) {
    return unauthorized("The access token lacks the account scope.");
  }
  // The account is looked up by the token's sub claim, so a valid token that outlives its account
  // is refused.
  const auto account = store_.account_by_id(claims->at("sub").get<std::string>());
  if (!account) return unauthorized("The account no longer exists.");
  // avatarUrl is always null in this response.
  return http::json(200, {{"id", account->id},
                          {"email", account->email},
                          {"displayName", account->name},
                          {"avatarUrl", nullptr},
                          {"emailVerified", account->email_verified},
                          {"locale", account->locale},
                          {"fontFamily", account->font_family}});
}

// Every endpoint is the issuer with a fixed path appended, so an issuer ending in a slash would
// put "//" in each one. Advertised: the code flow only, S256 challenges, public clients with no
// token-endpoint authentication, and ES256 for ID tokens and DPoP proofs.
http::Response App::openid_configuration() const {
  const std::string& issuer = config_.issuer;
  return http::json(
      200,
      {{"issuer", issuer},
       {"authorization_endpoint", issuer + "/connect/authorize"},
       {"token_endpoint", issuer + "/connect/token"},
       {"end_session_endpoint", issuer + "/connect/logout"},
       {"jwks_uri", issuer + "/.well-known/jwks.json"},
       {"response_types_supported", nlohmann::json::array({"code"})},
       {"grant_types_supported", nlohmann::json::array({"authorization_code", "refresh_token"})},
       {"code_challenge_methods_supported", nlohmann::json::array({"S256"})},
       {"token_endpoint_auth_methods_supported", nlohmann::json::array({"none"})},
       {"subject_types_supported", nlohmann::json::array({"public"})},
       {"id_token_signing_alg_values_supported", nlohmann::json::array({"ES256"})},
       {"dpop_signing_alg_values_supported", nlohmann::json::array({"ES256"})},
       {"scopes_supported",
        {"openid", "profile", "email", "offline_access", "note.read", "note.write", "account"}}});
}

}  // namespace korvo::authority
