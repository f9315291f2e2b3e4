/*
 * Parses an authorization query into one of three results: a checked AuthorizeRequest, a page
 * error while the client or its redirect address is still unproven, or a redirect error once the
 * redirect address equals the client's registered one. Checks run in order and the first failure
 * wins, so state is read before the flow, PKCE, scope and nonce checks that report through it.
 * redirect_with and error_redirect build the address the client is sent back to.
 */
#include "authorize_request.h"

#include "korvo/form.h"

namespace korvo::authority {
namespace {

constexpr std::size_t kMaxState = 512;
constexpr std::size_t kMaxNonce = 512;

bool is_challenge(std::string_view value) {
  // 32 digest bytes are 256 bits, and 256 / 6 rounds up to 43 characters when no padding is added.
  if (value.size() != 43) return false;  // base64url of a SHA-256 digest
  for (const char c : value) {
    const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_';
    if (!ok) return false;
  }
  return true;
}

std::string field(const form::Fields& fields, std::string_view name) {
  const auto it = fields.find(name);
  // A missing field reads as empty, so an absent parameter and an empty one are treated alike.
  return it == fields.end() ? std::string() : it->second;
}

}  // namespace

AuthorizeResult parse_authorize_request(std::string_view raw_query, const ClientRegistry& clients) {
  const auto fields = form::parse(raw_query);
  if (!fields) {
    return AuthorizePageError{"The sign-in request is malformed or repeats a parameter."};
  }
  if (!form::is_utf8(*fields)) {
    return AuthorizePageError{"The sign-in request holds text that is not UTF-8."};
  }
  const Client* client = clients.find(field(*fields, "client_id"));
  if (client == nullptr) return AuthorizePageError{"The application is not registered here."};
  const std::string redirect_uri = field(*fields, "redirect_uri");
  // An exact string comparison: an address that only shares a prefix, or differs by a query or a
  // trailing slash, is refused.
  if (redirect_uri != client->redirect_uri) {
    return AuthorizePageError{"The return address is not registered for this application."};
  }

  AuthorizeRedirectError failure{redirect_uri, field(*fields, "state"), "", ""};
  // An overlong state is cleared before redirecting, so it is not echoed back to the client.
  if (failure.state.size() > kMaxState) {
    failure.state.clear();
    failure.error = "invalid_request";
    failure.description = "The state parameter is too long.";
    return failure;
  }
  // fail fills in the shared failure, which already holds the redirect address and state, and
  // returns a copy of it.
  const auto fail = [&](std::string error, std::string description) {
    failure.error = std::move(error);
    failure.description = std::move(description);
    return failure;
  };
  if (field(*fields, "response_type") != "code") {
    return fail("unsupported_response_type", "Only the authorization code flow is supported.");
  }
  if (field(*fields, "code_challenge_method") != "S256") {
    return fail("invalid_request", "PKCE with code_challenge_method S256 is required.");
  }
  const std::string challenge = field(*fields, "code_challenge");
  if (!is_challenge(challenge)) {
    return fail("invalid_request", "The code_challenge is not an S256 challenge.");
  }
  const auto scopes = parse_scopes(field(*fields, "scope"));
  if (!scopes) return fail("invalid_scope", "The scope is missing or names an unknown scope.");
  if (!scopes->contains("openid")) return fail("invalid_scope", "The openid scope is required.");
  std::string nonce = field(*fields, "nonce");
  if (nonce.size() > kMaxNonce) return fail("invalid_request", "The nonce parameter is too long.");

  return AuthorizeRequest{client,
                          *scopes,
                          failure.state,
                          challenge,
                          std::move(nonce),
                          field(*fields, "prompt"),
                          std::string(raw_query)};
}

std::string redirect_with(std::string_view redirect_uri,
                          const std::vector<std::pair<std::string, std::string>>& params) {
  std::string url(redirect_uri);
  // Keeps any query the registered address already has: one ending in ?x=1 gets &error=..., one
  // with no ? gets ?error=...
  char separator = url.find('?') == std::string::npos ? '?' : '&';
  for (const auto& [name, value] : params) {
    url += separator;
    url += form::encode_component(name) + "=" + form::encode_component(value);
    separator = '&';
  }
  return url;
}

std::string error_redirect(const AuthorizeRedirectError& error) {
  std::vector<std::pair<std::string, std::string>> params = {
      {"error", error.error}, {"error_description", error.description}};
  // state goes back only when the client sent one, and after any check that follows the length
  // check above.
  if (!error.state.empty()) params.emplace_back("state", error.state);
  return redirect_with(error.redirect_uri, params);
}

}  // namespace korvo::authority
