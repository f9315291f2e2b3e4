/*
 * Checks one wss server against the local CA and, on success, allows that server's certificate for
 * its host in the asking page's WebKit network session. `trust` validates the URL and starts an
 * asynchronous TLS connection. A `Check` record carries the session, CA, host and reply through
 * the client's event signal, which makes the local CA the handshake's database and keeps the peer
 * certificate. It ends in `on_connected`, which takes back ownership of the record and answers the
 * reply once.
 */
#include "gtk/local_certificate_trust.h"

#include <memory>
#include <nlohmann/json.hpp>
#include <utility>

#include "core/url.h"

namespace korvo::gtk {

// Owned by the pending connection from `release` until `on_connected` takes it back.
struct LocalCertificateTrust::Check {
  GObjectPtr<WebKitNetworkSession> session;
  GObjectPtr<GTlsDatabase> local_ca;
  std::string host;
  ReplyFn reply;
  GObjectPtr<GTlsCertificate> certificate;  // the server's, once the handshake passed
};

LocalCertificateTrust::LocalCertificateTrust(const std::string& ca_file) {
  // Without a CA file, `local_ca_` stays null and `trust` answers null without allowing anything.
  if (!ca_file.empty()) local_ca_.reset(g_tls_file_database_new(ca_file.c_str(), nullptr));
}

void LocalCertificateTrust::trust(WebKitNetworkSession* session, const std::string& args_json,
                                  ReplyFn reply) {
  // Parsed without exceptions; malformed JSON is not an object and gets the error below.
  const auto args = nlohmann::json::parse(args_json, nullptr, false);
  const auto* url_text = args.is_object() && args.contains("url") ? &args["url"] : nullptr;
  const auto url = url_text != nullptr && url_text->is_string()
                       ? parse_url(url_text->get<std::string>())
                       : std::nullopt;
  // Only a wss URL with a host and no username or password is checked.
  if (!url || url->scheme != "wss" || !url->host || !url->username.empty() ||
      !url->password.empty()) {
    reply(reply_error("a wss URL is required"));
    return;
  }
  if (!local_ca_) {
    reply(reply_null());
    return;
  }
  auto check = std::make_unique<Check>(
      Check{.session = {}, .local_ca = {}, .host = *url->host, .reply = std::move(reply)});
  // Held by the check itself: the answer may come while the host is closing.
  check->session.reset(WEBKIT_NETWORK_SESSION(g_object_ref(session)));
  check->local_ca.reset(G_TLS_DATABASE(g_object_ref(local_ca_.get())));
  const GObjectPtr<GSocketClient> client(g_socket_client_new());
  g_socket_client_set_tls(client.get(), TRUE);
  // A server that does not answer fails the check after 10 seconds.
  g_socket_client_set_timeout(client.get(), 10);
  g_signal_connect(client.get(), "event", G_CALLBACK(on_event), check.get());
  // Port 443 when the URL names none; the released record comes back to `on_connected`.
  g_socket_client_connect_to_host_async(client.get(), url->host->c_str(), url->port.value_or(443),
                                        nullptr, on_connected, check.release());
}

// The handshake is checked against the local CA alone, for the host and port connected to.
void LocalCertificateTrust::on_event(GSocketClient* /*client*/, GSocketClientEvent event,
                                     GSocketConnectable* /*connectable*/, GIOStream* connection,
                                     gpointer data) {
  // Events on the plain socket, before TLS wraps it, are ignored.
  if (!G_IS_TLS_CONNECTION(connection)) return;
  auto* check = static_cast<Check*>(data);
  auto* tls = G_TLS_CONNECTION(connection);
  if (event == G_SOCKET_CLIENT_TLS_HANDSHAKING) {
    // Set before the handshake, so only the local CA validates it; a certificate from any other
    // issuer fails the connection.
    g_tls_connection_set_database(tls, check->local_ca.get());
  } else if (event == G_SOCKET_CLIENT_TLS_HANDSHAKED) {
    if (GTlsCertificate* peer = g_tls_connection_get_peer_certificate(tls); peer != nullptr) {
      check->certificate.reset(G_TLS_CERTIFICATE(g_object_ref(peer)));
    }
  }
}

void LocalCertificateTrust::on_connected(GObject* client, GAsyncResult* result, gpointer data) {
  const std::unique_ptr<Check> check(static_cast<Check*>(data));
  // No more events may reach the record, which is freed when this function returns.
  g_signal_handlers_disconnect_by_data(client, data);
  GError* error = nullptr;
  const GObjectPtr<GSocketConnection> connection(
      g_socket_client_connect_to_host_finish(G_SOCKET_CLIENT(client), result, &error));
  if (!connection) {
    std::string message = "the local certificate authority does not vouch for " + check->host;
    if (error != nullptr) {
      message += ": ";
      message += error->message;
      g_error_free(error);
    }
    check->reply(reply_error(message));
    return;
  }
  // The connection existed only for its handshake.
  g_io_stream_close(G_IO_STREAM(connection.get()), nullptr, nullptr);
  // The handshake passed, but no peer certificate was recorded.
  if (!check->certificate) {
    check->reply(reply_error("no certificate from " + check->host));
    return;
  }
  webkit_network_session_allow_tls_certificate_for_host(
      check->session.get(), check->certificate.get(), check->host.c_str());
  check->reply(reply_null());
}

}  // namespace korvo::gtk
