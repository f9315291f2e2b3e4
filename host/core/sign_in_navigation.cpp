/*
 * Turns addresses into decisions for the sign-in webview. auth_navigation_guard parses a target
 * and first maps the application's own addresses to page events through map_app_url_to_event.
 * Otherwise it allows only account-authority addresses whose origin equals the remembered origin
 * passed in. auth_open checks the authorize URL and brings an existing webview forward. Otherwise
 * it reads the scale and size through AuthSurface and places a new webview with
 * layout_auth_webview. No state is kept here; every backend effect goes through AuthSurface.
 */
#include "core/sign_in_navigation.h"

#include <algorithm>
#include <array>
#include <cmath>

namespace korvo {

namespace {

constexpr std::string_view kAppScheme = "app.korvonote";

struct AppAddress {
  std::string_view host;
  std::string_view path;
  std::string_view event;
};

// All three addresses share the host "auth" and are told apart by exact path. "/callback/" with a
// trailing slash matches none of them.
constexpr std::array<AppAddress, 3> kAuthAddresses{{
    {.host = "auth", .path = "/callback", .event = kAuthCallbackEvent},
    {.host = "auth", .path = "/logout", .event = kAuthLogoutEvent},
    {.host = "auth", .path = "/cancel", .event = kAuthCancelledEvent},
}};

// True only when exactly one "account_id" pair has a non-empty decoded value.
// "account_id=&account_id=7" counts once and passes; "account_id=1&account_id=2" fails.
bool names_one_account(const Url& url) {
  if (!url.query) return false;
  const auto pairs = query_pairs(*url.query);
  return std::count_if(pairs.begin(), pairs.end(), [](const auto& pair) {
           return pair.first == "account_id" && !pair.second.empty();
         }) == 1;
}

}  // namespace

bool is_account_authority_url(const Url& url, std::string_view authority_host) {
  if (!url.host) return false;
  // The port is not compared, so any port on the configured host passes. The parser has already
  // lowercased special hosts.
  if (url.scheme == "https") return *url.host == authority_host;
  if (url.scheme == "http") return *url.host == "localhost" || *url.host == "127.0.0.1";
  return false;
}

std::optional<std::string_view> map_app_url_to_event(const Url& url) {
  // The app scheme is not special, so its host keeps its case, and "app.korvonote:auth" without
  // slashes has an opaque path and is refused here.
  if (url.scheme != kAppScheme || !url.host || url.has_opaque_path) return std::nullopt;
  const std::string path = url.pathname();
  for (const auto& address : kAuthAddresses) {
    if (*url.host == address.host && path == address.path) return address.event;
  }
  if (*url.host == "data" && (path.empty() || path == "/") && names_one_account(url)) {
    return kDataManagementEvent;
  }
  return std::nullopt;
}

NavigationDecision auth_navigation_guard(std::string_view target,
                                         std::string_view remembered_origin,
                                         std::string_view authority_host) {
  const auto url = parse_url(target);
  // An unparsable target gets the default decision: refused, with no event.
  if (!url) return {};
  if (const auto event = map_app_url_to_event(*url)) {
    // The event carries the re-serialised href, not the raw target text.
    return {.allow = false, .event = AppEvent{.name = *event, .url = url->href()}};
  }
  const bool home =
      is_account_authority_url(*url, authority_host) && url->origin() == remembered_origin;
  return {.allow = home};
}

std::optional<Rect> layout_auth_webview(Size inner_physical, double scale_factor) {
  // NaN, infinities, zero and negative scales give nothing, so a division below can never
  // misbehave.
  if (!std::isfinite(scale_factor) || scale_factor <= 0) return std::nullopt;
  const auto logical = [scale_factor](int physical) {
    // Rounds down to whole logical pixels, clamped at zero. At scale 2, 1600x1000 physical becomes
    // 800 wide and 500 - 40 = 460 high.
    return std::max(0, static_cast<int>(std::floor(physical / scale_factor)));
  };
  return Rect{.x = 0,
              .y = kTitleBarHeight,
              .width = logical(inner_physical.width),
              .height = std::max(0, logical(inner_physical.height) - kTitleBarHeight)};
}

std::optional<std::string> auth_open(std::string_view authorize_url, AuthSurface& surface,
                                     std::string_view authority_host) {
  const auto url = parse_url(authorize_url);
  if (!url) return std::string(kInvalidAuthorizeUrl);
  if (!is_account_authority_url(*url, authority_host)) return std::string(kNotAuthorityUrl);
  if (!surface.has_main_window()) return std::string(kMainWindowUnavailable);
  if (surface.has_auth_webview()) {
    // An open webview keeps its page: the new address is not loaded.
    surface.bring_auth_webview_forward();
    return std::nullopt;
  }
  // The scale is read before the size, so when both fail only the scale's failure text is
  // returned.
  const auto scale = surface.main_scale_factor();
  if (const auto* failure = std::get_if<std::string>(&scale)) return *failure;
  const auto size = surface.main_inner_size();
  if (const auto* failure = std::get_if<std::string>(&size)) return *failure;
  const auto geometry = layout_auth_webview(std::get<Size>(size), std::get<double>(scale));
  // Reached only for an unusable scale factor, since layout_auth_webview fails for nothing else.
  if (!geometry) return std::string("the main window's scale factor cannot be read");
  // The origin handed over is that of the authorize URL, which the guard later compares against.
  return surface.create_auth_webview(*url, *geometry, url->origin());
}

}  // namespace korvo
