// The WebKit side shared by every webview of the host: one web context with the asset scheme,
// one persistent network session in fixed per-user folders.
#pragma once

#include <webkit/webkit.h>

#include "core/asset_table.h"
#include "gtk/asset_scheme.h"
#include "gtk/gobject_ptr.h"
#include "gtk/user_folders.h"

namespace korvo::gtk {

class WebEngine {
 public:
  // `host_route` answers the host's own paths on the private scheme (response bodies).
  WebEngine(const UserFolders& folders, const AssetTable& assets, HostRoute host_route);

  // A new webview of this engine (a floating reference, for a GTK container to take), with
  // its own user content manager (which places the page scripts).
  // `automated`: the view is the one WebKitWebDriver will drive.
  [[nodiscard]] WebKitWebView* create_view(bool automated, WebKitUserContentManager* content) const;

  [[nodiscard]] WebKitWebContext* context() const { return context_.get(); }

 private:
  SchemeContent scheme_content_;
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitNetworkSession> session_;
};

}  // namespace korvo::gtk
