// The scripts the host places in pages (host/page/*.js, compiled in at build time).
#pragma once

#include <string_view>

namespace korvo::gtk {

// `window.__KORVO_HOST__` and the drag region, for the host's own pages.
extern const std::string_view kHostInterfaceScript;
// The close button over the account authority's pages in the sign-in webview.
extern const std::string_view kSignInDismissScript;

}  // namespace korvo::gtk
