#include "gtk/web_engine.h"

#include "gtk/asset_scheme.h"

namespace korvo::gtk {

WebEngine::WebEngine(const UserFolders& folders, const AssetTable& assets, HostRoute host_route)
    : scheme_content_{.assets = assets, .host_route = std::move(host_route)},
      context_(webkit_web_context_new()),
      session_(webkit_network_session_new(folders.web_data.c_str(), folders.web_cache.c_str())) {
  register_asset_scheme(context_.get(), scheme_content_);
}

WebKitWebView* WebEngine::create_view(bool automated, WebKitUserContentManager* content) const {
  return WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW,                      //
                                      "web-context", context_.get(),             //
                                      "network-session", session_.get(),         //
                                      "user-content-manager", content,           //
                                      "is-controlled-by-automation", automated,  //
                                      nullptr));
}

}  // namespace korvo::gtk
