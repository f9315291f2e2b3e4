// The WebKit side shared by every webview of the host: one web context with the asset scheme,
// one persistent network session in fixed per-user folders.
#pragma once

#include <webkit/webkit.h>

#include "core/asset_table.h"
#include "gtk/gobject_ptr.h"
#include "gtk/user_folders.h"

namespace korvo::gtk {

class WebEngine {
 public:
  WebEngine(const UserFolders& folders, const AssetTable& assets);

  // A new webview of this engine (a floating reference, for a GTK container to take).
  // `automated`: the view is the one WebKitWebDriver will drive.
  [[nodiscard]] WebKitWebView* create_view(bool automated) const;

  [[nodiscard]] WebKitWebContext* context() const { return context_.get(); }

 private:
  GObjectPtr<WebKitWebContext> context_;
  GObjectPtr<WebKitNetworkSession> session_;
};

}  // namespace korvo::gtk
