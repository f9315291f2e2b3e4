#include "gtk/web_engine.h"

#include "gtk/asset_scheme.h"

namespace korvo::gtk {

namespace {

// WebKit's web browser cache model keeps the web process of a closed webview running for reuse,
// for up to half an hour: the sign-in webview's (about 70 MB) after every sign-in, though the
// host has no page to reuse it for. The document browser model has no such cache. The model is
// global and a context sizes its process cache from it when it is made, so it is set first,
// through a context made only for that.
WebKitWebContext* new_context() {
  const GObjectPtr<WebKitWebContext> setter(webkit_web_context_new());
  webkit_web_context_set_cache_model(setter.get(), WEBKIT_CACHE_MODEL_DOCUMENT_BROWSER);
  return webkit_web_context_new();
}

}  // namespace

WebEngine::WebEngine(const UserFolders& folders, const AssetTable& assets, HostRoute host_route)
    : scheme_content_{.assets = assets, .host_route = std::move(host_route)},
      context_(new_context()),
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
