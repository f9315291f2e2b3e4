// The authority's HTTP surface: sign-in pages, the OAuth endpoints, the account API and
// discovery, as one request handler.
#pragma once

#include <cstdint>
#include <functional>
#include <optional>
#include <string>

#include "authorize_request.h"
#include "clients.h"
#include "dpop.h"
#include "korvo/form.h"
#include "korvo/http_server.h"
#include "rate_limit.h"
#include "signer.h"
#include "store.h"

namespace korvo::authority {

struct AppConfig {
  std::string issuer;      // e.g. "https://localhost:7443"
  std::string web_origin;  // the note service's origin, home of the browser client
};

class App {
 public:
  using Clock = std::function<std::int64_t()>;  // seconds since the epoch

  App(AppConfig config, Store& store, const TokenSigner& signer, Clock clock);

  http::Response handle(const http::Request& request);
  // From the head: forms and token requests are small, and the two forms that check or hash a
  // password go to the heavy pool, unless the address is over its limit: that one gets its
  // 429 from the server itself once its body is read, without reaching a worker.
  http::Admission admit(const http::Request& head);

 private:
  struct Session {
    std::string token;
    BrowserSession data;
  };

  http::Response route(const http::Request& request);
  static void add_common_headers(const http::Request& request, http::Response& response);

  // Pages (pages_routes.cpp)
  http::Response authorize(const http::Request& request);
  http::Response continue_authorize(const AuthorizeRequest& auth, const Session& session,
                                    http::Response response);
  http::Response issue_code(const AuthorizeRequest& auth, const std::string& account_id);
  http::Response signed_in(const Session& old, const std::string& account_id,
                           const std::string& return_to);
  http::Response sign_up_form(const http::Request& request);
  http::Response sign_in(const http::Request& request);
  http::Response sign_up(const http::Request& request);
  http::Response consent(const http::Request& request);
  http::Response logout(const http::Request& request);
  http::Response account_centre(const http::Request& request);

  // OAuth token endpoint (token_route.cpp)
  http::Response token(const http::Request& request);
  http::Response exchange_code(const form::Fields& fields, const std::string& jkt);
  http::Response refresh(const form::Fields& fields, const std::string& jkt);
  http::Response token_response(const Account& account, const std::string& client_id,
                                const Scopes& scopes, const std::string& jkt,
                                std::optional<std::string> refresh_token, std::string_view nonce);

  // Account API and discovery (api_routes.cpp)
  http::Response profile(const http::Request& request);
  http::Response openid_configuration() const;

  // Browser sessions
  std::optional<Session> current_session(const http::Request& request);
  // The current session, or a fresh anonymous one whose cookie `response` will set.
  Session session_for_page(const http::Request& request, http::Response& response);
  void set_session_cookie(http::Response& response, const std::string& token) const;
  // The signed-in session when the form's CSRF token and origin check out.
  std::optional<Session> checked_form_session(const http::Request& request,
                                              const form::Fields& fields);
  // A 429 page, sent a second late, when this address or account has used up its password
  // checks; otherwise, with `take`, one check of the address is used.
  std::optional<http::Response> too_many_attempts(const http::Request& request,
                                                  const std::optional<std::string>& email,
                                                  bool take);

  AppConfig config_;
  Store& store_;
  const TokenSigner& signer_;
  Clock clock_;
  ClientRegistry clients_;
  DpopVerifier dpop_;
  // Every password check (sign-in and sign-up) per address, and failed sign-ins per address
  // and per account; the README lists the figures.
  RateLimiter checks_by_address_{60, 1};
  RateLimiter failures_by_address_{20, 10};
  RateLimiter failures_by_account_{10, 30};
};

}  // namespace korvo::authority
