// The browser-facing part of the authority: the authorization request and its sign-in,
// sign-up and consent forms, sign-out and the account centre.
#include "app.h"
#include "korvo/form.h"
#include "pages.h"

namespace korvo::authority {
namespace {

// Each prefix is an exact path beginning that valid_return_to accepts and that the forms use to
// rebuild the address to continue at.
constexpr std::string_view kAuthorizePrefix = "/connect/authorize?";
constexpr std::string_view kAccountPrefix = "/app/account?";
// Sign-up limits are compared with std::string::size, so they count bytes, not characters; a
// 100-byte name in multibyte UTF-8 holds fewer letters.
constexpr std::size_t kMaxName = 100;
constexpr std::size_t kMinPassword = 8;
constexpr std::size_t kMaxPassword = 1024;
constexpr std::string_view kNotUtf8 =
    "The form holds characters that could not be read. Type them again and send the form once "
    "more.";

// Every HTML page goes through here: the policy lets the page load no scripts, images or outside
// resources, only the inline style that pages::layout writes, and both frame headers keep the page
// out of frames.
http::Response page(unsigned status, std::string body) {
  http::Response response;
  response.status = status;
  response.body = std::move(body);
  response.set_header("Content-Type", "text/html; charset=utf-8");
  response.set_header("Content-Security-Policy",
                      "default-src 'none'; style-src 'unsafe-inline'; frame-ancestors 'none'; "
                      "base-uri 'none'");
  response.set_header("X-Frame-Options", "DENY");
  return response;
}

// Redirects carry no body; callers choose 302 or 303, and 303 makes the browser follow with GET
// after a form POST.
http::Response redirect(unsigned status, const std::string& location) {
  http::Response response;
  response.status = status;
  response.set_header("Location", location);
  return response;
}

http::Response expired_form() {
  return page(403, pages::message("This page has expired",
                                  "Go back to KorvoNote and start signing in again."));
}

http::Response bad_request(std::string_view text) {
  return page(400, pages::message("Something went wrong", text));
}

// Returns everything after the first '?', still encoded; a target without one, such as
// "/connect/authorize", gives an empty string.
std::string raw_query(const http::Request& request) {
  const auto q = request.target.find('?');
  return q == std::string::npos ? std::string() : request.target.substr(q + 1);
}

// Only our own two continuation points, so a form can never send the browser elsewhere.
bool valid_return_to(std::string_view path) {
  // For example "/app/account?client_id=web" passes, while "//elsewhere" or
  // "/connect/authorize?x#y" fails; bytes above 0x7F pass, because the cast makes them compare
  // above 0x21.
  if (!path.starts_with(kAuthorizePrefix) && !path.starts_with(kAccountPrefix)) return false;
  for (const char c : path) {
    if (static_cast<unsigned char>(c) < 0x21 || c == 0x7F || c == '\\' || c == '#') return false;
  }
  return true;
}

// An absent field and an empty one both come back as the empty string, so callers cannot tell them
// apart.
std::string field(const form::Fields& fields, std::string_view name) {
  const auto it = fields.find(name);
  return it == fields.end() ? std::string() : it->second;
}

// Strips spaces, tabs and line breaks at both ends: "  Ana \n" becomes "Ana", and an all-blank
// value becomes empty.
std::string trimmed(const std::string& text) {
  const auto first = text.find_first_not_of(" \t\r\n");
  const auto last = text.find_last_not_of(" \t\r\n");
  return first == std::string::npos ? std::string() : text.substr(first, last - first + 1);
}

}  // namespace

// parse_authorize_request gives one of three outcomes: a problem shown here as a page, a problem
// sent back to the client's redirect address, or a request to continue with.
http::Response App::authorize(const http::Request& request) {
  const auto result = parse_authorize_request(raw_query(request), clients_);
  if (const auto* problem = std::get_if<AuthorizePageError>(&result)) {
    return bad_request(problem->message);
  }
  if (const auto* problem = std::get_if<AuthorizeRedirectError>(&result)) {
    return redirect(302, error_redirect(*problem));
  }
  const auto& auth = std::get<AuthorizeRequest>(result);
  http::Response response;
  // session_for_page may add headers to response, and the rendering in continue_authorize copies
  // them onto the page it returns.
  const Session session = session_for_page(request, response);
  // With prompt=none no page may be shown, so a missing sign-in, or no stored consent for exactly
  // these scopes, goes back to the client as an error instead of being asked for.
  if (auth.prompt == "none") {
    AuthorizeRedirectError refusal{auth.client->redirect_uri, auth.state, "", ""};
    if (!session.data.account_id) {
      refusal.error = "login_required";
      refusal.description = "The user is not signed in.";
      return redirect(302, error_redirect(refusal));
    }
    if (!store_.has_consent(*session.data.account_id, auth.client->id, auth.scopes)) {
      refusal.error = "consent_required";
      refusal.description = "The user has not allowed this application.";
      return redirect(302, error_redirect(refusal));
    }
  }
  return continue_authorize(auth, session, std::move(response));
}

http::Response App::continue_authorize(const AuthorizeRequest& auth, const Session& session,
                                       http::Response response) {
  // The forms post back with return_to set to this same authorize request, so after sign-in or
  // consent the whole request is parsed and checked again.
  const pages::FormContext form{session.data.csrf, std::string(kAuthorizePrefix) + auth.raw_query};
  const auto account =
      session.data.account_id ? store_.account_by_id(*session.data.account_id) : std::nullopt;
  // Copies the headers gathered by session_for_page onto the rendered page; the issue_code branch
  // returns its own redirect instead.
  const auto render = [&](const std::string& body) {
    http::Response out = page(200, body);
    for (const auto& header : response.headers) out.headers.push_back(header);
    return out;
  };
  if (!account) return render(pages::sign_in(form, "", "", true));
  // Stored consent skips the consent page, unless the client asked with prompt=consent to show it
  // anyway.
  if (auth.prompt != "consent" && store_.has_consent(account->id, auth.client->id, auth.scopes)) {
    return issue_code(auth, account->id);
  }
  return render(pages::consent(form, auth.client->id, auth.scopes, account->email));
}

// Stores a code holding the client, its registered redirect address, the account, scopes, code
// challenge and nonce, stamped with clock_(), and sends the browser back with it.
http::Response App::issue_code(const AuthorizeRequest& auth, const std::string& account_id) {
  const std::string code =
      store_.create_code({auth.client->id, auth.client->redirect_uri, account_id, auth.scopes,
                          auth.code_challenge, "", auth.nonce},
                         clock_());
  std::vector<std::pair<std::string, std::string>> params = {{"code", code}};
  // state is echoed only when the client sent a non-empty one.
  if (!auth.state.empty()) params.emplace_back("state", auth.state);
  return redirect(303, redirect_with(auth.client->redirect_uri, params));
}

http::Response App::sign_up_form(const http::Request& request) {
  // The sign-up page is reached from the sign-in link, which carries return_to in the query;
  // without a valid one there is nowhere to continue to.
  const auto it = request.query.find("return_to");
  if (it == request.query.end() || !valid_return_to(it->second)) {
    return bad_request("This page must be opened from KorvoNote.");
  }
  http::Response response;
  const Session session = session_for_page(request, response);
  http::Response out = page(200, pages::sign_up({session.data.csrf, it->second}, "", "", ""));
  for (const auto& header : response.headers) out.headers.push_back(header);
  return out;
}

http::Response App::signed_in(const Session& old, const std::string& account_id,
                              const std::string& return_to) {
  // A new session id at sign-in, so an id planted before it is worth nothing after.
  store_.delete_session(old.token);
  // The redirect goes to return_to: either the authorize request, which then finds the account in
  // the new session, or the account centre.
  const auto created = store_.create_session(account_id, clock_());
  http::Response response = redirect(303, return_to);
  set_session_cookie(response, created.token);
  return response;
}

// Takes the longest wait of up to three limiters: checks by address, failures by address, and
// failures by account when an email is given. take spends only a check-by-address attempt; the
// caller charges failures itself after a wrong password.
std::optional<http::Response> App::too_many_attempts(const http::Request& request,
                                                     const std::optional<std::string>& email,
                                                     bool take) {
  // clock_() is read once, so all three limiters judge the same instant.
  const auto now = static_cast<double>(clock_());
  std::int64_t wait = 0;
  for (const auto& limited : {checks_by_address_.wait(request.remote, now),
                              failures_by_address_.wait(request.remote, now),
                              email ? failures_by_account_.wait(*email, now) : std::nullopt}) {
    // A nullopt counts as no wait: for example nullopt, 12 and 40 give 40.
    wait = std::max(wait, limited.value_or(0));
  }
  if (wait > 0) {
    auto response =
        page(429, pages::message("Too many attempts", "Too many sign-in attempts. Try again in " +
                                                          std::to_string(wait) + " seconds."));
    response.set_header("Retry-After", std::to_string(wait));
    // A client that posts again as soon as it reads its 429 would otherwise get thousands of
    // them a second, each parsed and answered beside everyone's token refreshes.
    response.delay = std::chrono::seconds(1);
    return response;
  }
  if (take) checks_by_address_.take(request.remote, now);
  return std::nullopt;
}

// After the address limit, the checks run from cheapest to dearest: form parsing, return_to and
// the session, then the account's limit, and the password check last.
http::Response App::sign_in(const http::Request& request) {
  // An address over its limit is answered before anything else is read or looked up.
  if (auto refused = too_many_attempts(request, std::nullopt, false)) return std::move(*refused);
  const auto fields = form::parse(request.body);
  if (!fields) return bad_request("The form could not be read.");
  if (!form::is_utf8(*fields)) return bad_request(kNotUtf8);
  const std::string return_to = field(*fields, "return_to");
  if (!valid_return_to(return_to)) return bad_request("This page must be opened from KorvoNote.");
  const auto session = checked_form_session(request, *fields);
  if (!session) return expired_form();

  // Cancel needs no credentials: from the account centre it just goes back, and from an authorize
  // request it reports access_denied to that client.
  if (field(*fields, "action") == "cancel") {
    if (!return_to.starts_with(kAuthorizePrefix)) return redirect(303, return_to);
    const auto result =
        parse_authorize_request(return_to.substr(kAuthorizePrefix.size()), clients_);
    const auto* auth = std::get_if<AuthorizeRequest>(&result);
    if (auth == nullptr) return bad_request("The sign-in request is no longer valid.");
    return redirect(303, error_redirect({auth->client->redirect_uri, auth->state, "access_denied",
                                         "The user cancelled signing in."}));
  }

  const std::string email_text = field(*fields, "email");
  const auto email = normalize_email(email_text);
  // This second check adds the account's failure count and spends one check-by-address attempt
  // before the password is checked.
  if (auto refused = too_many_attempts(request, email, true)) return std::move(*refused);
  const std::string password = field(*fields, "password");
  // An unreadable email or a password over 1024 bytes counts as a wrong password without calling
  // check_password, so it is still charged as a failure.
  const auto account = email && password.size() <= kMaxPassword
                           ? store_.check_password(*email, password)
                           : std::nullopt;
  if (!account) {
    const auto now = static_cast<double>(clock_());
    failures_by_address_.take(request.remote, now);
    // A failure is always charged to the address, and to the account only when the email parsed.
    if (email) failures_by_account_.take(*email, now);
    // The form comes back with the typed email but never the password; Cancel is offered only
    // inside an authorize request.
    return page(401, pages::sign_in({session->data.csrf, return_to}, email_text,
                                    "The email address or password is incorrect.",
                                    return_to.starts_with(kAuthorizePrefix)));
  }
  return signed_in(*session, account->id, return_to);
}

// Follows sign_in's order, but an attempt is spent only once the input is valid, so a typo costs
// nothing from the limit.
http::Response App::sign_up(const http::Request& request) {
  if (auto refused = too_many_attempts(request, std::nullopt, false)) return std::move(*refused);
  const auto fields = form::parse(request.body);
  if (!fields) return bad_request("The form could not be read.");
  if (!form::is_utf8(*fields)) return bad_request(kNotUtf8);
  const std::string return_to = field(*fields, "return_to");
  if (!valid_return_to(return_to)) return bad_request("This page must be opened from KorvoNote.");
  const auto session = checked_form_session(request, *fields);
  if (!session) return expired_form();

  const std::string email_text = field(*fields, "email");
  std::string name = trimmed(field(*fields, "name"));
  const std::string password = field(*fields, "password");
  // Shows the form again with what was typed, except the password, and the given error.
  const auto again = [&](std::string_view error) {
    return page(400, pages::sign_up({session->data.csrf, return_to}, email_text, name, error));
  };
  const auto email = normalize_email(email_text);
  if (!email) return again("Enter a valid email address.");
  if (name.size() > kMaxName) return again("The name is too long.");
  if (password.size() < kMinPassword) return again("The password needs at least 8 characters.");
  if (password.size() > kMaxPassword) return again("The password is too long.");
  if (name.empty()) name = email->substr(0, email->find('@'));
  if (auto refused = too_many_attempts(request, std::nullopt, true)) return std::move(*refused);
  // No mail server runs locally, so addresses made here count as verified.
  const auto account = store_.create_account(*email, name, password, true, clock_());
  // A nullopt from create_account is taken to mean an account with this email already exists.
  if (!account) return again("An account with this email address already exists.");
  return signed_in(*session, account->id, return_to);
}

// Only authorize addresses are accepted here, and the client and scopes come from parsing that
// address again, not from separate fields, so the consent saved matches the request that was
// shown.
http::Response App::consent(const http::Request& request) {
  const auto fields = form::parse(request.body);
  if (!fields) return bad_request("The form could not be read.");
  if (!form::is_utf8(*fields)) return bad_request(kNotUtf8);
  const std::string return_to = field(*fields, "return_to");
  if (!return_to.starts_with(kAuthorizePrefix) || !valid_return_to(return_to)) {
    return bad_request("This page must be opened from KorvoNote.");
  }
  const auto session = checked_form_session(request, *fields);
  // Consent needs a signed-in session; without one the form counts as expired.
  if (!session || !session->data.account_id) return expired_form();
  const auto result = parse_authorize_request(return_to.substr(kAuthorizePrefix.size()), clients_);
  const auto* auth = std::get_if<AuthorizeRequest>(&result);
  if (auth == nullptr) return bad_request("The sign-in request is no longer valid.");
  // Any action other than allow, a missing one included, denies access.
  if (field(*fields, "action") != "allow") {
    return redirect(303, error_redirect({auth->client->redirect_uri, auth->state, "access_denied",
                                         "The user did not allow access."}));
  }
  // Consent is stored before the code is issued, so later requests from this client for these
  // scopes skip the page.
  store_.save_consent(*session->data.account_id, auth->client->id, auth->scopes);
  return issue_code(*auth, *session->data.account_id);
}

// Reads its parameters from the query: client_id must be registered, post_logout_redirect_uri must
// equal the registered one exactly when given, and id_token_hint, when given, must verify for this
// client.
http::Response App::logout(const http::Request& request) {
  const auto fields = form::parse(raw_query(request));
  if (!fields) return bad_request("The sign-out request is malformed.");
  const Client* client = clients_.find(field(*fields, "client_id"));
  if (client == nullptr) return bad_request("The application is not registered here.");
  const std::string target = field(*fields, "post_logout_redirect_uri");
  if (!target.empty() && target != client->post_logout_redirect_uri) {
    return bad_request("The return address is not registered for this application.");
  }
  const std::string hint = field(*fields, "id_token_hint");
  if (!hint.empty() && !signer_.verify_id_token_hint(hint, client->id)) {
    return bad_request("The sign-out request does not come from this application.");
  }
  // Without a return address a page confirms sign-out; with one the browser goes there, with state
  // added whenever the parameter is present, even if empty.
  http::Response response =
      target.empty()
          ? page(200, pages::message("Signed out", "You are signed out of Korvo."))
          : redirect(302, fields->contains("state")
                              ? redirect_with(target, {{"state", field(*fields, "state")}})
                              : target);
  // The session is deleted and its cookie cleared only when the request carried one; the __Host-
  // prefix needs Secure and Path=/ for the browser to take this clearing cookie.
  if (const auto session = current_session(request)) {
    store_.delete_session(session->token);
    response.set_header("Set-Cookie",
                        "__Host-korvo_session=; Path=/; Secure; HttpOnly; SameSite=Lax; Max-Age=0");
  }
  return response;
}

// Needs a registered client_id; a signed-in visitor sees the account, and anyone else a sign-in
// form whose return_to leads back here.
http::Response App::account_centre(const http::Request& request) {
  const auto it = request.query.find("client_id");
  const Client* client = it == request.query.end() ? nullptr : clients_.find(it->second);
  if (client == nullptr) return bad_request("The application is not registered here.");
  http::Response response;
  const Session session = session_for_page(request, response);
  const auto account =
      session.data.account_id ? store_.account_by_id(*session.data.account_id) : std::nullopt;
  const std::string body =
      account ? pages::account_centre(*account, clients_.data_management_url(*client, account->id),
                                      client->desktop ? "" : config_.web_origin + "/")
              : pages::sign_in({session.data.csrf, std::string(kAccountPrefix) + "client_id=" +
                                                       form::encode_component(client->id)},
                               "", "", false);
  http::Response out = page(200, body);
  for (const auto& header : response.headers) out.headers.push_back(header);
  return out;
}

}  // namespace korvo::authority
