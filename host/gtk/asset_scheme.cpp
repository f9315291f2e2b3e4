#include "gtk/asset_scheme.h"

#include <gio/gio.h>
#include <libsoup/soup.h>

#include <string>

#include "core/app_config.h"
#include "gtk/gobject_ptr.h"

namespace korvo::gtk {

namespace {

void answer(WebKitURISchemeRequest* request, gpointer data) {
  const auto& content = *static_cast<const SchemeContent*>(data);
  if (content.host_route && content.host_route(request)) return;
  const AssetTable& assets = content.assets;
  const char* path = webkit_uri_scheme_request_get_path(request);
  const auto served = assets.serve(path != nullptr ? path : "/");
  if (!served) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "asset unavailable");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return;
  }
  GBytes* bytes = g_bytes_new(served->body.data(), served->body.size());
  const GObjectPtr<GInputStream> stream(g_memory_input_stream_new_from_bytes(bytes));
  g_bytes_unref(bytes);
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), static_cast<gint64>(served->body.size())));
  const std::string type(served->mime_type);
  const std::string origin(kOrigin);
  webkit_uri_scheme_response_set_content_type(response.get(), type.c_str());
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  // WebKit treats the page's own fetches and module scripts on a CORS-enabled private scheme as
  // cross-origin requests: without this header they fail.
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", type.c_str());
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
}

}  // namespace

void register_asset_scheme(WebKitWebContext* context, const SchemeContent& content) {
  const std::string scheme(kAssetScheme);
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), answer,
                                         const_cast<SchemeContent*>(&content), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  // Local, so that no network page can load the app; its page then reads its own Blobs only
  // with the file-access setting of the main webview (main_window.cpp).
  webkit_security_manager_register_uri_scheme_as_local(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace korvo::gtk
