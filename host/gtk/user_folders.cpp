/*
 * Places the config, web data and web cache folders under the XDG base directories that GLib
 * reports, each inside a folder named by the application identifier.
 */
#include "gtk/user_folders.h"

#include <glib.h>

#include <string>

#include "core/app_config.h"

namespace korvo::gtk {

UserFolders user_folders() {
  const std::string app(kIdentity.identifier);
  return UserFolders{
      .config = std::filesystem::path(g_get_user_config_dir()) / app,
      .web_data = std::filesystem::path(g_get_user_data_dir()) / app / "webview",
      .web_cache = std::filesystem::path(g_get_user_cache_dir()) / app / "webview",
  };
}

}  // namespace korvo::gtk
