// The sign-in webview: a second webview laid over the main window below the page's title bar,
// showing the account authority's pages. Its navigation guard keeps it on the authority's site
// and turns the application's own "app.korvonote" addresses into host events for `main`.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <functional>
#include <optional>
#include <string>
#include <variant>

#include "core/sign_in_navigation.h"
#include "gtk/gobject_ptr.h"

namespace korvo::gtk {

class PageBridge;
class WebEngine;

class SignInWebview final : public AuthSurface {
 public:
  // `main_overlay` gives the main window's overlay (the layer over its page), or null when the
  // main window is gone. `automated`: WebKitWebDriver may drive the webview (test builds).
  SignInWebview(const WebEngine& engine, PageBridge& bridge,
                std::function<GtkOverlay*()> main_overlay, bool automated);
  ~SignInWebview() override;
  SignInWebview(const SignInWebview&) = delete;
  SignInWebview& operator=(const SignInWebview&) = delete;

  // `auth_open`, run as a task of the event loop; `done` gets nothing or the error text.
  void open(std::string authorize_url, std::function<void(std::optional<std::string>)> done);

  [[nodiscard]] bool has_main_window() const override;
  [[nodiscard]] bool has_auth_webview() const override { return view_ != nullptr; }
  void bring_auth_webview_forward() override;
  [[nodiscard]] std::variant<Size, std::string> main_inner_size() const override;
  [[nodiscard]] std::variant<double, std::string> main_scale_factor() const override;
  std::optional<std::string> create_auth_webview(const Url& url, Rect geometry,
                                                 const std::string& origin) override;

 private:
  static gboolean on_child_position(GtkOverlay* overlay, GtkWidget* child, GdkRectangle* allocation,
                                    gpointer self);
  static void on_scale_changed(GObject* overlay, GParamSpec* spec, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);
  static gboolean on_tls_errors(WebKitWebView* view, const char* uri, GTlsCertificate* certificate,
                                GTlsCertificateFlags errors, gpointer self);
  static void on_destroy(GtkWidget* view, gpointer self);

  void close();

  const WebEngine& engine_;
  PageBridge& bridge_;
  std::function<GtkOverlay*()> main_overlay_;
  bool automated_;
  GObjectPtr<GTlsDatabase> local_ca_;  // the local services' CA (KORVO_CA_FILE), or none
  GtkOverlay* overlay_ = nullptr;      // the one the webview sits in
  WebKitWebView* view_ = nullptr;      // owned by the overlay
  std::string origin_;                 // of the address auth_open opened
};

}  // namespace korvo::gtk
