// Reading and checking an authorization request. Problems with the client or its redirect
// address are shown on an error page; everything else goes back to the client.
#pragma once

#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "clients.h"
#include "scopes.h"

namespace korvo::authority {

struct AuthorizeRequest {
  const Client* client = nullptr;
  Scopes scopes;
  std::string state;
  std::string code_challenge;
  std::string nonce;  // echoed in the ID token; "" when the client sent none
  std::string prompt;
  std::string raw_query;  // to come back to the same request after a form
};

// The redirect address could not be trusted: show this on a page, never redirect.
struct AuthorizePageError {
  std::string message;
};

// Sent back to the client's redirect address as `error` and `error_description`.
struct AuthorizeRedirectError {
  std::string redirect_uri;
  std::string state;
  std::string error;
  std::string description;
};

using AuthorizeResult = std::variant<AuthorizeRequest, AuthorizePageError, AuthorizeRedirectError>;

AuthorizeResult parse_authorize_request(std::string_view raw_query, const ClientRegistry& clients);

// `redirect_uri` with the given parameters appended.
std::string redirect_with(std::string_view redirect_uri,
                          const std::vector<std::pair<std::string, std::string>>& params);
std::string error_redirect(const AuthorizeRedirectError& error);

}  // namespace korvo::authority
