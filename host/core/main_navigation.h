// What the main window does with a navigation its page starts. The window shows the local
// origin and nothing else: the host's privileges belong to that origin, so a network page must
// never replace it there. A clicked web link opens in the user's browser instead.
#pragma once

#include <string_view>

namespace korvo {

enum class MainNavigation { kAllow, kOpenInBrowser, kRefuse };

constexpr MainNavigation judge_main_navigation(std::string_view url, bool link_clicked) {
  constexpr std::string_view kLocal = "korvo://localhost/";
  // Object URLs of the page (downloads) and inert documents stay in the window.
  if (url.starts_with(kLocal) || url == kLocal.substr(0, kLocal.size() - 1) ||
      url.starts_with("blob:korvo://localhost/") || url.starts_with("data:") ||
      url.starts_with("about:")) {
    return MainNavigation::kAllow;
  }
  if (link_clicked &&
      (url.starts_with("https://") || url.starts_with("http://") || url.starts_with("mailto:"))) {
    return MainNavigation::kOpenInBrowser;
  }
  return MainNavigation::kRefuse;
}

}  // namespace korvo
