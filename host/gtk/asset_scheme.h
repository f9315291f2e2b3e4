#pragma once

#include <webkit/webkit.h>

#include "core/asset_table.h"

namespace korvo::gtk {

// Serves `assets` under the private scheme of the local origin, registered as secure (so the
// page is a secure context with Web Crypto and persistent storage), local (network pages cannot
// load it) and CORS-enabled (the page's fetches to the services carry its origin).
void register_asset_scheme(WebKitWebContext* context, const AssetTable& assets);

}  // namespace korvo::gtk
