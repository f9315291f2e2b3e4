// The sign-in webview's rules: which addresses belong to the account authority, which of the
// application's own "app.korvonote" addresses become events for the page, what the navigation
// guard decides, and where the webview sits over the main window. All of it is pure so the
// backend only connects signals and carries the decisions out.
#pragma once

#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "core/app_config.h"
#include "core/url.h"

namespace korvo {

// The account authority's host, a setting of the build (KORVO_AUTHORITY_HOST).
inline constexpr std::string_view kAuthorityHost = KORVO_AUTHORITY_HOST;

inline constexpr std::string_view kAuthWebviewLabel = "auth";
inline constexpr int kTitleBarHeight = 40;  // the web UI's own title bar stays above the webview

inline constexpr std::string_view kAuthCallbackEvent = "korvo-auth-callback";
inline constexpr std::string_view kAuthLogoutEvent = "korvo-auth-logout";
inline constexpr std::string_view kAuthCancelledEvent = "korvo-auth-cancelled";
inline constexpr std::string_view kDataManagementEvent = "korvo-data-management";

inline constexpr std::string_view kInvalidAuthorizeUrl = "invalid authorization URL";
inline constexpr std::string_view kNotAuthorityUrl =
    "authorization URL must use a Korvo account authority";
inline constexpr std::string_view kMainWindowUnavailable = "main window is unavailable";

// https on the configured host (any port), or http on "localhost" / "127.0.0.1".
bool is_account_authority_url(const Url& url, std::string_view authority_host = kAuthorityHost);

// The event an "app.korvonote" address stands for; nothing for every other address.
std::optional<std::string_view> map_app_url_to_event(const Url& url);

// An event for the window `main`; `url` is the address's text, the event's JSON string payload.
struct AppEvent {
  std::string_view name;
  std::string url;
  friend bool operator==(const AppEvent&, const AppEvent&) = default;
};

struct NavigationDecision {
  bool allow = false;
  // When set: send it to `main` first, then close the sign-in webview (the navigation is refused).
  std::optional<AppEvent> event;
  friend bool operator==(const NavigationDecision&, const NavigationDecision&) = default;
};

// Decides a navigation of the sign-in webview to `target` (its first one included).
// `remembered_origin` is the origin of the address `auth_open` opened.
NavigationDecision auth_navigation_guard(std::string_view target,
                                         std::string_view remembered_origin,
                                         std::string_view authority_host = kAuthorityHost);

// Position and size in logical pixels, relative to the main window's client area.
struct Rect {
  int x = 0;
  int y = 0;
  int width = 0;
  int height = 0;
  friend bool operator==(const Rect&, const Rect&) = default;
};

// Below the title bar, filling the rest of the window; never a negative size. Nothing when the
// scale factor is unusable (the layout is then left as it is).
std::optional<Rect> layout_auth_webview(Size inner_physical, double scale_factor);

// What `auth_open` needs from the backend. Methods run on the user-interface thread.
class AuthSurface {
 public:
  virtual ~AuthSurface() = default;
  [[nodiscard]] virtual bool has_main_window() const = 0;
  [[nodiscard]] virtual bool has_auth_webview() const = 0;
  // Re-applies the layout, shows and focuses the open webview; failures are ignored.
  virtual void bring_auth_webview_forward() = 0;
  // The main window's inner size in physical pixels, or the failure's text.
  [[nodiscard]] virtual std::variant<Size, std::string> main_inner_size() const = 0;
  [[nodiscard]] virtual std::variant<double, std::string> main_scale_factor() const = 0;
  // Creates the webview at `geometry` loading `url`, with the dismiss script and a navigation
  // guard for `origin`, and focuses it. Nothing on success, otherwise the failure's text.
  virtual std::optional<std::string> create_auth_webview(const Url& url, Rect geometry,
                                                         const std::string& origin) = 0;
};

// `auth_open`: nothing on success, otherwise the error text for the page.
std::optional<std::string> auth_open(std::string_view authorize_url, AuthSurface& surface,
                                     std::string_view authority_host = kAuthorityHost);

}  // namespace korvo
