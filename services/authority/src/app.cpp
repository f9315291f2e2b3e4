/*
 * Turns each request into the authority's response. handle answers CORS preflights itself and
 * sends everything else through route to the page, token, account and discovery handlers, turning
 * a thrown http::Error into its own response and any other exception into a 500. Every response
 * then gets the shared headers, and gets CORS headers only for a CORS path whose Origin equals the
 * configured web origin. admit runs earlier, on the head alone, to set the body limit and send
 * password forms to the heavy pool or refuse them. The session helpers read and create cookie
 * sessions through the Store and check form posts.
 */
#include "app.h"

#include <iostream>

#include "korvo/form.h"

namespace korvo::authority {
namespace {

// Only the token endpoint and paths under /api/account/ take part in CORS: /api/account/profile
// matches by prefix, while /connect/authorize does not.
bool has_cors(std::string_view path) {
  return path == "/connect/token" || path.starts_with("/api/account/");
}

}  // namespace

App::App(AppConfig config, Store& store, const TokenSigner& signer, Clock clock)
    : config_(std::move(config)),
      store_(store),
      signer_(signer),
      clock_(std::move(clock)),
      clients_(config_.web_origin) {}

http::Response App::handle(const http::Request& request) {
  http::Response response;
  // cors holds only on an exact Origin match, so a preflight from another origin still gets its
  // 204, just without the Allow headers.
  const bool cors = has_cors(request.path) && request.header("Origin") == config_.web_origin;
  if (request.method == "OPTIONS" && has_cors(request.path)) {
    response = http::no_content();
    if (cors) {
      response.set_header("Access-Control-Allow-Methods", "GET, POST");
      response.set_header("Access-Control-Allow-Headers", "Authorization, Content-Type, DPoP");
      response.set_header("Access-Control-Max-Age", "600");
    }
  } else {
    try {
      response = route(request);
    } catch (const http::Error& error) {
      response = error.response();
    } catch (const std::exception& error) {
      // The text may name files or SQL; it stays in the server's log.
      std::cerr << "authority: " << request.method << " " << request.path
                << " failed: " << error.what() << "\n";
      response = http::error(500, "Internal server error");
    }
  }
  // Set after routing, so responses built from thrown errors carry them too; without them the
  // browser would keep a 401 and its WWW-Authenticate from the web client's script.
  if (cors) {
    response.set_header("Access-Control-Allow-Origin", config_.web_origin);
    response.set_header("Access-Control-Expose-Headers", "WWW-Authenticate");
  }
  add_common_headers(request, response);
  return response;
}

void App::add_common_headers(const http::Request& request, http::Response& response) {
  if (has_cors(request.path)) response.set_header("Vary", "Origin");
  response.set_header("Cache-Control", "no-store");
  response.set_header("X-Content-Type-Options", "nosniff");
  // Not "no-referrer": under it browsers send "Origin: null" with our own form posts, which
  // the cross-site check would then refuse.
  response.set_header("Referrer-Policy", "same-origin");
}

http::Admission App::admit(const http::Request& head) {
  constexpr std::uint64_t kBodyLimit = 64ULL * 1024;
  // Every request gets the 64 KiB body limit; only POSTs to the two password forms go further.
  http::Admission admission{.refusal = std::nullopt, .body_limit = kBodyLimit};
  const bool password_form =
      head.method == "POST" && (head.path == "/connect/signin" || head.path == "/connect/signup");
  if (!password_form) return admission;
  // With take false this only tests the limits and uses none of the address's checks; the refusal
  // gets the common headers here because it is sent without passing through handle.
  if (auto refused = too_many_attempts(head, std::nullopt, false)) {
    add_common_headers(head, *refused);
    admission.answer = std::move(refused);
  } else {
    admission.heavy = true;
  }
  return admission;
}

http::Response App::route(const http::Request& request) {
  const std::string& path = request.path;
  const bool get = request.method == "GET";
  const bool post = request.method == "POST";
  if (path == "/.well-known/openid-configuration" && get) return openid_configuration();
  if (path == "/.well-known/jwks.json" && get) return http::json(200, signer_.jwks());
  if (path == "/connect/authorize" && get) return authorize(request);
  if (path == "/connect/signin" && post) return sign_in(request);
  if (path == "/connect/signup" && get) return sign_up_form(request);
  if (path == "/connect/signup" && post) return sign_up(request);
  if (path == "/connect/consent" && post) return consent(request);
  if (path == "/connect/token" && post) return token(request);
  if (path == "/connect/logout" && get) return logout(request);
  if (path == "/app/account" && get) return account_centre(request);
  if (path == "/api/account/profile" && get) return profile(request);
  // A known path with the wrong method gets 405 rather than 404, so this list must stay in step
  // with the checks above.
  for (const char* known :
       {"/.well-known/openid-configuration", "/.well-known/jwks.json", "/connect/authorize",
        "/connect/signin", "/connect/signup", "/connect/consent", "/connect/token",
        "/connect/logout", "/app/account", "/api/account/profile"}) {
    if (path == known) return http::error(405, "Method not allowed");
  }
  return http::error(404, "Not found");
}

std::optional<App::Session> App::current_session(const http::Request& request) {
  const auto cookies = form::parse_cookies(request.header("Cookie"));
  const auto it = cookies.find("__Host-korvo_session");
  if (it == cookies.end()) return std::nullopt;
  auto data = store_.find_session(it->second, clock_());
  if (!data) return std::nullopt;
  return Session{it->second, std::move(*data)};
}

// A new session exists only through the cookie set on response, so the caller must send that same
// response.
App::Session App::session_for_page(const http::Request& request, http::Response& response) {
  if (auto session = current_session(request)) return *session;
  auto created = store_.create_session(std::nullopt, clock_());
  set_session_cookie(response, created.token);
  return Session{created.token, BrowserSession{std::nullopt, created.csrf}};
}

void App::set_session_cookie(http::Response& response, const std::string& token) const {
  response.set_header("Set-Cookie", "__Host-korvo_session=" + token +
                                        "; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=" +
                                        std::to_string(Store::kSessionLifetime));
}

std::optional<App::Session> App::checked_form_session(const http::Request& request,
                                                      const form::Fields& fields) {
  // Browsers send Origin with form posts; one from elsewhere is a cross-site post.
  const std::string origin = request.header("Origin");
  // A post with no Origin is left to the CSRF check; one that has an Origin must equal the issuer
  // exactly, not the web origin.
  if (!origin.empty() && origin != config_.issuer) return std::nullopt;
  auto session = current_session(request);
  const auto csrf = fields.find("csrf");
  if (!session || csrf == fields.end() ||
      !crypto::constant_time_equal(csrf->second, session->data.csrf)) {
    return std::nullopt;
  }
  return session;
}

}  // namespace korvo::authority
