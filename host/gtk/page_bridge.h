// The host's surface in its own pages: the page script that defines the host interface, the
// script message channel its calls arrive on, the window commands and drag moves on the calling
// window, and host events delivered to the pages that subscribed. Every webview gets its own
// user content manager, which is what attributes a message to a window.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "core/command_dispatch.h"
#include "gtk/gobject_ptr.h"
#include "gtk/window_control.h"

namespace korvo::gtk {

class HttpClient;

// Finishes a page's call: `reply` goes back into the page that made it.
using ReplyFn = std::function<void(const Reply& reply)>;
// `auth_open` with the page's argument; answers through `done` (nothing, or the error text).
using AuthOpenFn = std::function<void(const std::string& authorize_url,
                                      std::function<void(std::optional<std::string>)> done)>;

// `export_save` with its arguments (JSON); answers through `reply`.
using ExportSaveFn = std::function<void(const std::string& args_json, ReplyFn reply)>;
// `trust_local_certificate` with the network session of the page that asked and its arguments
// (JSON); answers through `reply`.
using TrustLocalCertificateFn =
    std::function<void(WebKitNetworkSession* session, const std::string& args_json, ReplyFn reply)>;

class PageBridge {
 public:
  PageBridge() = default;
  ~PageBridge();
  PageBridge(const PageBridge&) = delete;
  PageBridge& operator=(const PageBridge&) = delete;

  void set_auth_open(AuthOpenFn auth_open) { auth_open_ = std::move(auth_open); }
  void set_http_client(HttpClient* http) { http_ = http; }
  void set_export_save(ExportSaveFn export_save) { export_save_ = std::move(export_save); }
  void set_trust_local_certificate(TrustLocalCertificateFn trust) {
    trust_local_certificate_ = std::move(trust);
  }

  // A user content manager for a new webview of the window `window_label`: it places the host
  // interface in the host's own pages and hands their messages here. `attach` the webview once
  // it exists; until then its messages cannot be attributed and are refused.
  WebKitUserContentManager* new_page(const std::string& window_label);
  void attach(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window);

  // Sends a host event with a text payload to every subscription of `window`'s pages.
  void emit(std::string_view window, std::string_view event, std::string_view payload);

 private:
  struct Page {
    PageBridge* bridge = nullptr;
    std::uint64_t id = 0;
    std::string window_label;
    GObjectPtr<WebKitUserContentManager> manager;
    WebKitWebView* view = nullptr;  // owned by GTK; cleared when destroyed
    GtkWindow* window = nullptr;
    std::unique_ptr<PressTracker> presses;
  };

  static gboolean on_message(WebKitUserContentManager* manager, JSCValue* value,
                             WebKitScriptMessageReply* reply, gpointer page);
  static void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer page);
  static void on_destroy(GtkWidget* view, gpointer page);

  void handle(Page& page, const std::string& message, const ReplyFn& reply);
  void run(Page& page, PageCall call, const ReplyFn& reply);

  std::map<std::uint64_t, std::unique_ptr<Page>> pages_;
  std::uint64_t next_page_ = 1;
  EventHub events_;
  AuthOpenFn auth_open_;
  ExportSaveFn export_save_;
  TrustLocalCertificateFn trust_local_certificate_;
  HttpClient* http_ = nullptr;
};

}  // namespace korvo::gtk
