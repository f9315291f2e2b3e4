/*
 * Builds the authority's HTML pages as strings. Each page body is put together by concatenation,
 * with every value from the caller passed through escape, then wrapped by layout in a fixed
 * document with an inline stylesheet. Forms carry the CSRF token and return_to as hidden fields,
 * and the POST handlers read these back to check the session and to know where to continue.
 */
#include "pages.h"

#include "korvo/form.h"

namespace korvo::authority::pages {
namespace {

// The style is inline only, because the page policy set by the route code allows inline style and
// nothing loaded from elsewhere.
constexpr std::string_view kStyle = R"css(
:root { color-scheme: light dark; font-family: system-ui, sans-serif; }
body { margin: 0; min-height: 100vh; display: grid; place-items: center; background: Canvas; }
main { width: min(360px, 90vw); padding: 32px; border-radius: 12px;
       box-shadow: 0 2px 16px rgb(0 0 0 / 0.15); }
h1 { font-size: 1.4rem; margin: 0 0 16px; }
label { display: block; margin: 12px 0 4px; font-size: 0.9rem; }
input { width: 100%; box-sizing: border-box; padding: 8px; font: inherit; }
button, .button { margin-top: 16px; padding: 8px 16px; font: inherit; cursor: pointer; }
.actions { display: flex; gap: 8px; justify-content: flex-end; flex-wrap: wrap; }
.error { color: #c62828; }
.muted { opacity: 0.7; font-size: 0.9rem; }
ul { padding-left: 20px; }
)css";

// The title is escaped but body is inserted as given, so every caller must escape its own values.
std::string layout(std::string_view title, const std::string& body) {
  return "<!doctype html><html lang='en'><head><meta charset='utf-8'>"
         "<meta name='viewport' content='width=device-width, initial-scale=1'>"
         "<title>" +
         escape(title) + " · Korvo Account</title><style>" + std::string(kStyle) +
         "</style></head><body><main>" + body + "</main></body></html>";
}

std::string hidden(const FormContext& form) {
  return "<input type='hidden' name='csrf' value='" + escape(form.csrf) +
         "'><input type='hidden' name='return_to' value='" + escape(form.return_to) + "'>";
}

std::string error_line(std::string_view error) {
  // An empty error yields no markup, so a first visit shows no alert.
  return error.empty() ? std::string() : "<p class='error' role='alert'>" + escape(error) + "</p>";
}

// An unknown scope falls back to its own name; the caller escapes the result.
std::string describe(std::string_view scope) {
  if (scope == "openid") return "Sign you in with your Korvo account";
  if (scope == "profile") return "See your name";
  if (scope == "email") return "See your email address";
  if (scope == "offline_access") return "Stay signed in";
  if (scope == "note.read") return "Read your notes";
  if (scope == "note.write") return "Create and change your notes";
  if (scope == "account") return "Read your account settings";
  return std::string(scope);
}

}  // namespace

// Replaces the five characters that can end text or an attribute in either kind of quote, for
// example "a<b & 'c'" becomes "a&lt;b &amp; &#39;c&#39;"; all other bytes, non-ASCII included,
// pass unchanged.
std::string escape(std::string_view text) {
  std::string out;
  out.reserve(text.size());
  for (const char c : text) {
    switch (c) {
      case '&':
        out += "&amp;";
        break;
      case '<':
        out += "&lt;";
        break;
      case '>':
        out += "&gt;";
        break;
      case '"':
        out += "&quot;";
        break;
      case '\'':
        out += "&#39;";
        break;
      default:
        out += c;
    }
  }
  return out;
}

std::string sign_in(const FormContext& form, std::string_view email, std::string_view error,
                    bool can_cancel) {
  std::string body = "<h1>Sign in</h1>" + error_line(error) +
                     "<form method='post' action='/connect/signin'>" + hidden(form) +
                     "<label for='email'>Email</label><input id='email' name='email' "
                     "type='email' autocomplete='username' required autofocus value='" +
                     escape(email) +
                     "'><label for='password'>Password</label><input id='password' "
                     "name='password' type='password' autocomplete='current-password' "
                     "required><div class='actions'>";
  if (can_cancel) {
    // formnovalidate lets Cancel submit while the required fields are still empty.
    body += "<button type='submit' name='action' value='cancel' formnovalidate>Cancel</button>";
  }
  // return_to is first percent-encoded for the query string and then escaped for the attribute, in
  // that order.
  body +=
      "<button type='submit' name='action' value='signin'>Sign in</button></div></form>"
      "<p class='muted'>No account yet? <a href='/connect/signup?return_to=" +
      escape(form::encode_component(form.return_to)) + "'>Create one</a></p>";
  return layout("Sign in", body);
}

std::string sign_up(const FormContext& form, std::string_view email, std::string_view name,
                    std::string_view error) {
  // maxlength and minlength match the handler's limits of 100 and 8 but only guide the browser, so
  // the handler still checks them. The Sign in link goes to return_to itself, which shows the
  // sign-in form again.
  const std::string body =
      "<h1>Create your account</h1>" + error_line(error) +
      "<form method='post' action='/connect/signup'>" + hidden(form) +
      "<label for='name'>Name</label><input id='name' name='name' autocomplete='name' "
      "maxlength='100' value='" +
      escape(name) +
      "'><label for='email'>Email</label><input id='email' name='email' type='email' "
      "autocomplete='username' required value='" +
      escape(email) +
      "'><label for='password'>Password (at least 8 characters)</label><input "
      "id='password' name='password' type='password' autocomplete='new-password' "
      "minlength='8' required><div class='actions'><button type='submit'>Create "
      "account</button></div></form><p class='muted'>Already have one? <a href='" +
      escape(form.return_to) + "'>Sign in</a></p>";
  return layout("Create account", body);
}

std::string consent(const FormContext& form, std::string_view client_id, const Scopes& scopes,
                    std::string_view email) {
  std::string list;
  // The scopes come from a std::set, so they are listed in sorted order, not in the registry order
  // that join_scopes uses.
  for (const auto& scope : scopes) list += "<li>" + escape(describe(scope)) + "</li>";
  const std::string body = "<h1>Allow KorvoNote?</h1><p>KorvoNote (" + escape(client_id) +
                           ") asks to use your account <strong>" + escape(email) +
                           "</strong> to:</p><ul>" + list +
                           "</ul><form method='post' action='/connect/consent'>" + hidden(form) +
                           "<div class='actions'><button type='submit' name='action' "
                           "value='cancel'>Cancel</button><button type='submit' name='action' "
                           "value='allow'>Allow</button></div></form>";
  return layout("Allow access", body);
}

std::string account_centre(const Account& account, std::string_view data_url,
                           std::string_view back_url) {
  // A back link appears only when back_url is non-empty; both URLs are escaped into href
  // attributes.
  std::string body =
      "<h1>Your Korvo account</h1><p><strong>" + escape(account.name) + "</strong></p><p>" +
      escape(account.email) + "</p><p class='muted'>" +
      (account.email_verified ? "Email address verified" : "Email address not verified") +
      "</p><div class='actions'>";
  if (!back_url.empty()) {
    body += "<a class='button' href='" + escape(back_url) + "'>Back to KorvoNote</a>";
  }
  body += "<a class='button' href='" + escape(data_url) + "'>Manage KorvoNote data</a></div>";
  return layout("Account", body);
}

std::string message(std::string_view title, std::string_view text) {
  // The raw title is escaped once by layout for <title> and once here for the heading.
  return layout(title, "<h1>" + escape(title) + "</h1><p>" + escape(text) + "</p>");
}

}  // namespace korvo::authority::pages
