// Where the host keeps its per-user files. The same on every run: the page's storage lives in
// the web data folder and must survive restarts.
#pragma once

#include <filesystem>

namespace korvo::gtk {

struct UserFolders {
  std::filesystem::path config;     // $XDG_CONFIG_HOME/app.korvonote.desktop
  std::filesystem::path web_data;   // $XDG_DATA_HOME/app.korvonote.desktop/webview
  std::filesystem::path web_cache;  // $XDG_CACHE_HOME/app.korvonote.desktop/webview
};

UserFolders user_folders();

}  // namespace korvo::gtk
