#pragma once

#include <webkit/webkit.h>

#include <functional>

#include "core/asset_table.h"

namespace korvo::gtk {

// Answers a request for one of the host's own paths before the asset table is consulted;
// false when the path is not one of them.
using HostRoute = std::function<bool(WebKitURISchemeRequest* request)>;

struct SchemeContent {
  const AssetTable& assets;
  HostRoute host_route;  // may be empty
};

// Serves `content` under the private scheme of the local origin, registered as secure (so the
// page is a secure context with Web Crypto and persistent storage), local (network pages cannot
// load it) and CORS-enabled (the page's fetches to the services carry its origin).
void register_asset_scheme(WebKitWebContext* context, const SchemeContent& content);

}  // namespace korvo::gtk
