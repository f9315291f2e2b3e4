/*
 * Checks judge_main_navigation, which takes a URL and whether the user clicked a link, and decides
 * whether the main window may load it, should hand it to the system browser, or must refuse it.
 * Pages on the window's own custom-scheme origin, blob URLs from that origin and about:blank load.
 * Foreign http, https and mailto addresses open externally only when a click asked for them.
 */
#include "core/main_navigation.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo {
namespace {

TEST(MainNavigation, KeepsTheWindowOnItsOrigin) {
  struct Case {
    std::string url;
    bool link_clicked;
    MainNavigation expected;
  };
  const std::vector<Case> cases = {
      {"korvo://localhost/", false, MainNavigation::kAllow},
      {"korvo://localhost", false, MainNavigation::kAllow},
      {"korvo://localhost/auth/callback?code=1", true, MainNavigation::kAllow},
      {"blob:korvo://localhost/4f0c2a", true, MainNavigation::kAllow},  // a download
      {"about:blank", false, MainNavigation::kAllow},
      {"https://example.com/", true, MainNavigation::kOpenInBrowser},
      {"http://example.com/", true, MainNavigation::kOpenInBrowser},
      {"mailto:someone@example.com", true, MainNavigation::kOpenInBrowser},
      {"https://example.com/", false, MainNavigation::kRefuse},  // a script, not the user
      {"korvo://localhost.evil.example/", false, MainNavigation::kRefuse},
      {"korvo://localhost@evil.example/", true, MainNavigation::kRefuse},
      {"korvo://elsewhere/", true, MainNavigation::kRefuse},
      {"blob:https://example.com/4f0c2a", true, MainNavigation::kRefuse},
      {"file:///etc/passwd", true, MainNavigation::kRefuse},
      {"", false, MainNavigation::kRefuse},
  };
  // Host matching is exact. A longer host, userinfo in front of another host, a different host,
  // and a blob from a foreign origin are refused even on a click, as are file URLs and the empty
  // string.
  for (const auto& c : cases) {
    EXPECT_EQ(judge_main_navigation(c.url, c.link_clicked), c.expected) << c.url;
  }
}

}  // namespace
}  // namespace korvo
