// POST /connect/token: authorization codes and refresh tokens exchanged for DPoP-bound
// tokens. Failures use the error codes of RFC 6749 §5.2 and RFC 9449.
#include "app.h"
#include "korvo/crypto.h"
#include "korvo/form.h"

namespace korvo::authority {
namespace {

// Lifetime in seconds of each access token issued here, also sent as expires_in so the two agree.
constexpr std::int64_t kAccessTokenLifetime = 900;

// The caller picks the status; in this file only an unregistered client gets 401.
http::Response oauth_error(unsigned status, std::string_view error, std::string_view description) {
  return http::json(status, {{"error", error}, {"error_description", description}});
}

// A missing parameter reads as an empty string, so callers test for emptiness and cannot tell
// absent from empty.
std::string field(const form::Fields& fields, std::string_view name) {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// RFC 7636 §4.1: 43 to 128 unreserved characters.
bool is_verifier(std::string_view verifier) {
  // Length counts bytes: 42 characters fail, 43 to 128 pass, and 129 fail.
  if (verifier.size() < 43 || verifier.size() > 128) return false;
  for (const char c : verifier) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '.' || c == '_' || c == '~';
    if (!ok) return false;
  }
  return true;
}

// Names match ignoring ASCII case. request.header yields a single string, so only this count can
// show that a DPoP header was sent twice.
std::size_t header_count(const http::Request& request, std::string_view name) {
  std::size_t count = 0;
  for (const auto& [key, value] : request.headers) {
    if (key.size() == name.size() &&
        std::equal(key.begin(), key.end(), name.begin(),
                   [](char a, char b) { return std::tolower(a) == std::tolower(b); })) {
      ++count;
    }
  }
  return count;
}

}  // namespace

http::Response App::token(const http::Request& request) {
  const std::string type = request.header("Content-Type");
  // starts_with lets parameters such as a charset follow the media type.
  if (!type.starts_with("application/x-www-form-urlencoded")) {
    return oauth_error(400, "invalid_request",
                       "The body must be application/x-www-form-urlencoded.");
  }
  const auto fields = form::parse(request.body);
  if (!fields) {
    return oauth_error(400, "invalid_request", "The body is malformed or repeats a parameter.");
  }
  if (!form::is_utf8(*fields)) {
    return oauth_error(400, "invalid_request", "The body holds text that is not UTF-8.");
  }
  // The client is checked before grant_type and the proof, so an unknown client gets 401
  // invalid_client whatever else is wrong.
  if (clients_.find(field(*fields, "client_id")) == nullptr) {
    return oauth_error(401, "invalid_client", "The client is not registered.");
  }
  const std::string grant_type = field(*fields, "grant_type");
  if (grant_type != "authorization_code" && grant_type != "refresh_token") {
    return oauth_error(400, "unsupported_grant_type",
                       "Only authorization_code and refresh_token are supported.");
  }
  if (header_count(request, "DPoP") != 1) {
    return oauth_error(400, "invalid_dpop_proof", "Exactly one DPoP proof is required.");
  }
  // The proof must be for POST to the issuer's token URL at the current clock time. Its key
  // thumbprint becomes the jkt that binds every token issued below.
  const auto proof =
      dpop_.verify(request.header("DPoP"), "POST", config_.issuer + "/connect/token", clock_());
  if (const auto* problem = std::get_if<DpopError>(&proof)) {
    return oauth_error(400, "invalid_dpop_proof", problem->description);
  }
  const std::string& jkt = std::get<DpopProof>(proof).jkt;
  return grant_type == "authorization_code" ? exchange_code(*fields, jkt) : refresh(*fields, jkt);
}

http::Response App::exchange_code(const form::Fields& fields, const std::string& jkt) {
  const std::string code = field(fields, "code");
  const std::string verifier = field(fields, "code_verifier");
  // The redirect_uri is compared with the code's only after redemption.
  if (code.empty() || field(fields, "redirect_uri").empty()) {
    return oauth_error(400, "invalid_request", "code and redirect_uri are required.");
  }
  if (!is_verifier(verifier)) {
    return oauth_error(400, "invalid_request", "code_verifier is missing or malformed.");
  }
  // Redemption comes before the client, redirect and PKCE checks. The code is therefore spent even
  // when one of those checks fails, and a retry is reported as already used.
  const auto redeemed = store_.redeem_code(code, clock_());
  if (const auto* problem = std::get_if<CodeProblem>(&redeemed)) {
    return oauth_error(400, "invalid_grant",
                       *problem == CodeProblem::kExpired ? "The authorization code has expired."
                       : *problem == CodeProblem::kUsed ? "The authorization code was already used."
                                                        : "The authorization code is not valid.");
  }
  const auto& record = std::get<CodeRecord>(redeemed);
  if (record.client_id != field(fields, "client_id") ||
      record.redirect_uri != field(fields, "redirect_uri")) {
    return oauth_error(400, "invalid_grant",
                       "The authorization code was issued to another client or redirect URI.");
  }
  if (!crypto::constant_time_equal(crypto::pkce_challenge(verifier), record.code_challenge)) {
    return oauth_error(400, "invalid_grant", "The code_verifier does not match the challenge.");
  }
  const auto account = store_.account_by_id(record.account_id);
  if (!account) return oauth_error(400, "invalid_grant", "The account no longer exists.");
  std::optional<std::string> refresh_token;
  // Only sign-ins that included offline_access get a grant and a refresh token. Otherwise the body
  // has no refresh_token.
  if (record.scopes.contains("offline_access")) {
    // The grant stores the proof's jkt, so each later refresh must be proven with the same key.
    const auto grant = store_.create_grant(record, jkt, clock_());
    refresh_token = store_.issue_refresh_token(grant, clock_());
  }
  return token_response(*account, record.client_id, record.scopes, jkt, refresh_token,
                        record.nonce);
}

http::Response App::refresh(const form::Fields& fields, const std::string& jkt) {
  const std::string token = field(fields, "refresh_token");
  if (token.empty()) return oauth_error(400, "invalid_request", "refresh_token is required.");
  const auto record = store_.find_refresh_token(token);
  // A token of another client is reported exactly like an unknown one.
  if (!record || record->client_id != field(fields, "client_id")) {
    return oauth_error(400, "invalid_grant", "The refresh token is not valid.");
  }
  // Revocation and expiry come first, so a revoked grant is never revoked again here.
  if (record->revoked || record->expires_at < clock_()) {
    return oauth_error(400, "invalid_grant", "The refresh token has expired or was revoked.");
  }
  // A spent token coming back from another key means it leaked: end the whole grant. From the
  // key it is bound to, it is a device whose answer was lost (the page was left or the app
  // closed while it refreshed); it is answered again unless its successor was ever used.
  if (record->used && record->jkt != jkt) {
    store_.revoke_grant(record->grant_id);
    return oauth_error(400, "invalid_grant", "The refresh token was already used.");
  }
  // An unspent token proven with the wrong key is refused without revoking the grant.
  if (record->jkt != jkt) {
    return oauth_error(400, "invalid_dpop_proof",
                       "The DPoP proof is signed by another key than the refresh token's.");
  }
  Scopes scopes = record->scopes;
  // Without a scope parameter, the grant's full set is used. With one, it must parse and be a
  // subset; only this response narrows, and the grant keeps its set.
  if (fields.contains("scope")) {
    const auto requested = parse_scopes(field(fields, "scope"));
    if (!requested || !is_subset(*requested, record->scopes)) {
      return oauth_error(400, "invalid_scope", "The scope exceeds what was granted.");
    }
    scopes = *requested;
  }
  const auto account = store_.account_by_id(record->account_id);
  if (!account) return oauth_error(400, "invalid_grant", "The account no longer exists.");
  // A spent token bound to this key takes the reissue path, and an unspent one is rotated. Either
  // returns nullopt, having revoked the grant, when its chain shows a replay.
  const auto next = record->used ? store_.reissue_refresh_token(token, record->grant_id, clock_())
                                 : store_.rotate_refresh_token(token, record->grant_id, clock_());
  if (!next) return oauth_error(400, "invalid_grant", "The refresh token was already used.");
  // The nonce belongs to the sign-in; ID tokens of later refreshes carry none.
  return token_response(*account, record->client_id, scopes, jkt, next, {});
}

http::Response App::token_response(const Account& account, const std::string& client_id,
                                   const Scopes& scopes, const std::string& jkt,
                                   std::optional<std::string> refresh_token,
                                   std::string_view nonce) {
  const std::int64_t now = clock_();
  // The access token carries the account's email_verified flag, the scopes of this response and
  // the jkt.
  nlohmann::json body = {
      {"access_token", signer_.access_token({account.id, client_id, scopes, jkt,
                                             kAccessTokenLifetime, account.email_verified},
                                            now)},
      {"token_type", "DPoP"},
      {"expires_in", kAccessTokenLifetime},
      {"scope", join_scopes(scopes)}};
  // A refresh that narrows the scopes and drops openid gets no ID token.
  if (scopes.contains("openid"))
    body["id_token"] = signer_.id_token(account, client_id, now, nonce);
  if (refresh_token) body["refresh_token"] = *refresh_token;
  http::Response response = http::json(200, body);
  // The body carries live tokens, so intermediaries are told not to cache it.
  response.set_header("Pragma", "no-cache");
  return response;
}

}  // namespace korvo::authority
