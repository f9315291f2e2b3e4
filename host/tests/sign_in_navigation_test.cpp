/*
 * Tests the sign-in window's navigation rules against a fixed account host.
 * is_account_authority_url decides which addresses belong to the authority, and
 * map_app_url_to_event turns application-scheme addresses into named events. auth_navigation_guard
 * combines both to allow a load, refuse it, or report an event. layout_auth_webview places the
 * sign-in view under the title bar. auth_open validates the address and then asks an AuthSurface
 * backend to create the view or bring it forward; FakeSurface records those calls so their order
 * and arguments can be checked.
 */
#include "core/sign_in_navigation.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvo {
namespace {

constexpr std::string_view kHost = "accounts.korvo.test";

// Text that does not parse counts as not an authority address.
bool authority(std::string_view text) {
  const auto url = parse_url(text);
  return url && is_account_authority_url(*url, kHost);
}

TEST(SignInNavigation, KnowsTheAuthorityAddresses) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"https://accounts.korvo.test/connect/authorize", true},
      {"https://accounts.korvo.test:8443/", true},  // the port plays no part
      {"https://ACCOUNTS.korvo.test./", false},     // a trailing dot is another host
      {"https://Accounts.Korvo.Test/", true},
      {"http://accounts.korvo.test/", false},
      {"https://evil.test/", false},
      {"https://accounts.korvo.test.evil.test/", false},
      {"https://accounts.korvo.test@evil.test/", false},
      {"https://evil.test\\@accounts.korvo.test/", false},
      {"http://localhost:7443/", true},
      {"http://127.0.0.1/", true},
      {"http://0x7f.0.0.1/", true},  // the same address, written as a number
      {"http://[::1]/", false},
      {"https://localhost/", false},
      {"ftp://accounts.korvo.test/", false},
      {"wss://accounts.korvo.test/", false},
      {"app.korvonote://auth/callback", false},
  };
  for (const auto& [input, expected] : cases) EXPECT_EQ(authority(input), expected) << input;
}

TEST(SignInNavigation, MapsApplicationAddressesToEvents) {
  // Host and path must match exactly: a trailing slash, another path, an uppercase host, a missing
  // "//" or another scheme all give no event. The data event needs exactly one non-empty
  // account_id; empty repeats are ignored, but two non-empty values give nothing. A lone "/" path
  // is allowed.
  const std::vector<std::pair<const char*, std::optional<std::string_view>>> cases{
      {"app.korvonote://auth/callback?code=c&state=s", kAuthCallbackEvent},
      {"app.korvonote://auth/callback", kAuthCallbackEvent},
      {"app.korvonote://auth/logout", kAuthLogoutEvent},
      {"app.korvonote://auth/cancel", kAuthCancelledEvent},
      {"app.korvonote://auth/cancel#x", kAuthCancelledEvent},
      {"app.korvonote://auth/callback/", std::nullopt},
      {"app.korvonote://auth/other", std::nullopt},
      {"app.korvonote://auth", std::nullopt},
      {"app.korvonote://AUTH/callback", std::nullopt},
      {"app.korvonote://auth:1/callback", kAuthCallbackEvent},  // only host and path count
      {"app.korvonote:auth/callback", std::nullopt},
      {"app.korvonotes://auth/callback", std::nullopt},
      {"https://auth/callback", std::nullopt},
      {"app.korvonote://data?account_id=a1", kDataManagementEvent},
      {"app.korvonote://data/?account_id=a1&x=", kDataManagementEvent},
      {"app.korvonote://data?account_id=a1&account_id=", kDataManagementEvent},
      {"app.korvonote://data?account_id=", std::nullopt},
      {"app.korvonote://data", std::nullopt},
      {"app.korvonote://data?account_id=a1&account_id=a2", std::nullopt},
      {"app.korvonote://data/x?account_id=a1", std::nullopt},
  };
  for (const auto& [input, expected] : cases) {
    const auto url = parse_url(input);
    // Every input here must parse, because map_app_url_to_event takes an already parsed Url.
    ASSERT_TRUE(url) << input;
    EXPECT_EQ(map_app_url_to_event(*url), expected) << input;
  }
}

TEST(SignInNavigation, GuardKeepsTheWebviewOnItsOriginAndTurnsAppAddressesIntoEvents) {
  constexpr std::string_view kHome = "https://accounts.korvo.test";
  struct Case {
    const char* target;
    NavigationDecision decision;
  };
  // The origin comparison includes the port. The home uses the default https port, so :443 loads
  // and :8443 does not, even though is_account_authority_url accepts any port. Application
  // addresses never load. Their event carries the parsed href, so quotes and spaces come back
  // percent-encoded. An address that maps to no event gives neither a load nor an event.
  const std::vector<Case> cases{
      {"https://accounts.korvo.test/connect/authorize?x=1", {.allow = true}},
      {"https://accounts.korvo.test:443/login", {.allow = true}},
      {"https://accounts.korvo.test:8443/login", {.allow = false}},
      {"http://accounts.korvo.test/login", {.allow = false}},
      {"https://other-provider.test/oauth", {.allow = false}},
      {"about:blank", {.allow = false}},
      {"not a url", {.allow = false}},
      {"app.korvonote://auth/callback?code=c&state=s",
       {.allow = false,
        .event = AppEvent{.name = kAuthCallbackEvent,
                          .url = "app.korvonote://auth/callback?code=c&state=s"}}},
      {"app.korvonote://auth/callback?q=\"a b\"",
       {.allow = false,
        .event = AppEvent{.name = kAuthCallbackEvent,
                          .url = "app.korvonote://auth/callback?q=%22a%20b%22"}}},
      {"app.korvonote://data?account_id=a1&account_id=a2", {.allow = false}},
  };
  for (const auto& [target, decision] : cases) {
    EXPECT_EQ(auth_navigation_guard(target, kHome, kHost), decision) << target;
  }
}

TEST(SignInNavigation, LaysTheWebviewBelowTheTitleBar) {
  struct Case {
    Size inner;
    double scale;
    std::optional<Rect> expected;
  };
  // Worked example: 2880x1800 at scale 2 is 1440x900 logical, so the view starts 40 down and gets
  // 900 - 40 = 860. At scale 1.25, 1000x60 becomes 800x48 and leaves 8. Heights under 40 and
  // negative sizes clamp to 0, and a scale of zero yields no rectangle.
  const std::vector<Case> cases{
      {{1440, 900}, 1.0, Rect{0, 40, 1440, 860}}, {{2880, 1800}, 2.0, Rect{0, 40, 1440, 860}},
      {{1000, 60}, 1.25, Rect{0, 40, 800, 8}},    {{0, 0}, 1.0, Rect{0, 40, 0, 0}},  // minimized
      {{300, 30}, 1.0, Rect{0, 40, 300, 0}},      {{-5, -5}, 1.0, Rect{0, 40, 0, 0}},
      {{1440, 900}, 0.0, std::nullopt},
  };
  for (const auto& [inner, scale, expected] : cases) {
    EXPECT_EQ(layout_auth_webview(inner, scale), expected)
        << inner.width << "x" << inner.height << "@" << scale;
  }
}

// A backend in memory: records what auth_open asked of it.
class FakeSurface : public AuthSurface {
 public:
  // Each field scripts one answer the fake gives. A std::string placed in size or scale makes that
  // query fail with exactly that text.
  bool main = true;
  bool open = false;
  std::variant<Size, std::string> size = Size{1440, 900};
  std::variant<double, std::string> scale = 1.0;
  // When set, create_auth_webview returns this text and leaves open false.
  std::optional<std::string> create_failure;
  // Logs, in order, each create (URL, origin, y, height) and each bring-forward.
  std::vector<std::string> calls;

  [[nodiscard]] bool has_main_window() const override { return main; }
  [[nodiscard]] bool has_auth_webview() const override { return open; }
  void bring_auth_webview_forward() override { calls.emplace_back("forward"); }
  [[nodiscard]] std::variant<Size, std::string> main_inner_size() const override { return size; }
  [[nodiscard]] std::variant<double, std::string> main_scale_factor() const override {
    return scale;
  }
  std::optional<std::string> create_auth_webview(const Url& url, Rect geometry,
                                                 const std::string& origin) override {
    calls.push_back("create " + url.href() + " " + origin + " " + std::to_string(geometry.y) + " " +
                    std::to_string(geometry.height));
    // Only a successful create marks the view open, so the next auth_open brings it forward
    // instead of creating a second view.
    if (!create_failure) open = true;
    return create_failure;
  }
};

TEST(SignInNavigation, AuthOpenChecksTheAddressAndOpensOrBringsForward) {
  const std::string url = "https://accounts.korvo.test:7443/connect/authorize?client_id=c";
  FakeSurface surface;
  // The first call creates the view: its origin keeps the non-default port, and the geometry
  // 40/860 comes from the default 1440x900 size. The second call, for another authority path,
  // finds the view open and only brings it forward.
  EXPECT_EQ(auth_open(url, surface, kHost), std::nullopt);
  EXPECT_EQ(auth_open("https://accounts.korvo.test/connect/endsession", surface, kHost),
            std::nullopt);
  EXPECT_EQ(surface.calls,
            (std::vector<std::string>{"create " + url + " https://accounts.korvo.test:7443 40 860",
                                      "forward"}));

  struct Failure {
    const char* url;
    void (*arrange)(FakeSurface&);
    std::string_view error;
  };
  // Each row breaks one step. The expected error is either a named constant or the backend's own
  // text passed through unchanged.
  const std::vector<Failure> failures{
      {"no url", [](FakeSurface&) {}, kInvalidAuthorizeUrl},
      {"", [](FakeSurface&) {}, kInvalidAuthorizeUrl},
      {"http://accounts.korvo.test/", [](FakeSurface&) {}, kNotAuthorityUrl},
      {"https://evil.test/", [](FakeSurface&) {}, kNotAuthorityUrl},
      {"https://accounts.korvo.test/", [](FakeSurface& s) { s.main = false; },
       kMainWindowUnavailable},
      {"https://accounts.korvo.test/", [](FakeSurface& s) { s.scale = std::string("no scale"); },
       "no scale"},
      {"https://accounts.korvo.test/", [](FakeSurface& s) { s.size = std::string("no size"); },
       "no size"},
      {"https://accounts.korvo.test/",
       [](FakeSurface& s) { s.create_failure = std::string("webview failed"); }, "webview failed"},
  };
  for (const auto& [input, arrange, error] : failures) {
    FakeSurface failing;
    arrange(failing);
    EXPECT_EQ(auth_open(input, failing, kHost), std::string(error)) << input;
    // No failure leaves the view marked open, including a create the backend refused.
    EXPECT_FALSE(failing.open) << input;
  }
}

}  // namespace
}  // namespace korvo
