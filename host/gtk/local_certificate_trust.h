// Lets the main view's WebSockets reach a server whose certificate comes from the local
// services' certificate authority (KORVO_CA_FILE). WebKit checks a WebSocket's certificate
// against the system's store only and has no hook for its failure, so before a page opens a
// socket the host connects to that server itself, checks its certificate against the local
// CA for exactly that host and port, and allows that one certificate for that host in the
// webviews' network session. Nothing is waved through: a certificate the local CA does not
// vouch for is not allowed, and the socket then fails as it would have.
#pragma once

#include <webkit/webkit.h>

#include <string>

#include "gtk/gobject_ptr.h"
#include "gtk/page_bridge.h"

namespace korvo::gtk {

class LocalCertificateTrust {
 public:
  // `ca_file`: the local CA's PEM file; empty when there is none (then only the system's
  // store applies and there is nothing to allow).
  explicit LocalCertificateTrust(const std::string& ca_file);

  // `{"url": "wss://host[:port]/..."}`: answers null once the certificate is allowed in
  // `session` (the asking page's; or when there is no local CA), or the reason it was not.
  void trust(WebKitNetworkSession* session, const std::string& args_json, ReplyFn reply);

 private:
  struct Check;
  static void on_event(GSocketClient* client, GSocketClientEvent event,
                       GSocketConnectable* connectable, GIOStream* connection, gpointer check);
  static void on_connected(GObject* client, GAsyncResult* result, gpointer check);

  GObjectPtr<GTlsDatabase> local_ca_;
};

}  // namespace korvo::gtk
