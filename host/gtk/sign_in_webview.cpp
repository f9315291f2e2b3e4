#include "gtk/sign_in_webview.h"

#include <cmath>
#include <memory>
#include <utility>

#include "gtk/main_loop.h"
#include "gtk/page_bridge.h"
#include "gtk/page_scripts.h"
#include "gtk/web_engine.h"

namespace korvo::gtk {

SignInWebview::SignInWebview(const WebEngine& engine, PageBridge& bridge,
                             std::function<GtkOverlay*()> main_overlay, bool automated)
    : engine_(engine),
      bridge_(bridge),
      main_overlay_(std::move(main_overlay)),
      automated_(automated) {
  // The authority's certificate may come from the local services' own CA; it is checked
  // against that CA, never waved through.
  if (const char* ca_file = g_getenv("KORVO_CA_FILE"); ca_file != nullptr && *ca_file != '\0') {
    local_ca_.reset(g_tls_file_database_new(ca_file, nullptr));
  }
}

SignInWebview::~SignInWebview() {
  if (overlay_ != nullptr) {
    g_signal_handlers_disconnect_by_data(overlay_, this);
    g_object_remove_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
  }
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
}

void SignInWebview::open(std::string authorize_url,
                         std::function<void(std::optional<std::string>)> done) {
  // Asynchronous like the command it serves: the page's call returns first, the window work
  // follows on the event loop.
  post_to_ui([this, url = std::move(authorize_url), done = std::move(done)] {
    done(auth_open(url, *this));
  });
}

bool SignInWebview::has_main_window() const { return main_overlay_() != nullptr; }

void SignInWebview::bring_auth_webview_forward() {
  if (view_ == nullptr) return;
  if (overlay_ != nullptr) gtk_widget_queue_allocate(GTK_WIDGET(overlay_));
  gtk_widget_set_visible(GTK_WIDGET(view_), TRUE);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

std::variant<Size, std::string> SignInWebview::main_inner_size() const {
  GtkOverlay* overlay = main_overlay_();
  if (overlay == nullptr) return std::string(kMainWindowUnavailable);
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(overlay));
  return Size{.width = gtk_widget_get_width(GTK_WIDGET(overlay)) * scale,
              .height = gtk_widget_get_height(GTK_WIDGET(overlay)) * scale};
}

std::variant<double, std::string> SignInWebview::main_scale_factor() const {
  GtkOverlay* overlay = main_overlay_();
  if (overlay == nullptr) return std::string(kMainWindowUnavailable);
  return static_cast<double>(gtk_widget_get_scale_factor(GTK_WIDGET(overlay)));
}

std::optional<std::string> SignInWebview::create_auth_webview(const Url& url, Rect /*geometry*/,
                                                              const std::string& origin) {
  GtkOverlay* overlay = main_overlay_();
  if (overlay == nullptr) return std::string(kMainWindowUnavailable);
  origin_ = origin;

  // No message channel and no host interface: only the close button goes into these pages.
  const GObjectPtr<WebKitUserContentManager> content(webkit_user_content_manager_new());
  const std::string dismiss(kSignInDismissScript);
  WebKitUserScript* script =
      webkit_user_script_new(dismiss.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                             WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, nullptr, nullptr);
  webkit_user_content_manager_add_script(content.get(), script);
  webkit_user_script_unref(script);
  // A web process of its own. Sharing the main view's (a related view) saved memory, but the
  // first load of a webview opened while the page was starting was now and then cancelled,
  // leaving "Operation was cancelled" where the sign-in form belongs.
  view_ = engine_.create_view(automated_, content.get());
  // The authority's forms need no compositing; without it the webview's process never sets
  // up the GL renderer, about half its memory.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);
  g_signal_connect(view_, "load-failed-with-tls-errors", G_CALLBACK(on_tls_errors), this);
  g_signal_connect(view_, "destroy", G_CALLBACK(on_destroy), this);
  if (overlay_ != overlay) {
    if (overlay_ != nullptr) {
      g_signal_handlers_disconnect_by_data(overlay_, this);
      g_object_remove_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
    }
    overlay_ = overlay;
    // The overlay goes with the main window; the pointer must not outlive it.
    g_object_add_weak_pointer(G_OBJECT(overlay_), reinterpret_cast<gpointer*>(&overlay_));
    g_signal_connect(overlay_, "get-child-position", G_CALLBACK(on_child_position), this);
    g_signal_connect(overlay_, "notify::scale-factor", G_CALLBACK(on_scale_changed), this);
  }
  gtk_overlay_add_overlay(overlay_, GTK_WIDGET(view_));
  const std::string href = url.href();
  webkit_web_view_load_uri(view_, href.c_str());
  gtk_widget_grab_focus(GTK_WIDGET(view_));
  return std::nullopt;
}

// Every allocation of the main window's content (a resize, maximize, minimize or a new scale
// factor) places the webview again.
gboolean SignInWebview::on_child_position(GtkOverlay* overlay, GtkWidget* child,
                                          GdkRectangle* allocation, gpointer self) {
  auto* surface = static_cast<SignInWebview*>(self);
  if (child != GTK_WIDGET(surface->view_)) return FALSE;
  const int scale = gtk_widget_get_scale_factor(GTK_WIDGET(overlay));
  const auto rect =
      layout_auth_webview(Size{.width = gtk_widget_get_width(GTK_WIDGET(overlay)) * scale,
                               .height = gtk_widget_get_height(GTK_WIDGET(overlay)) * scale},
                          static_cast<double>(scale));
  if (!rect) return FALSE;
  *allocation =
      GdkRectangle{.x = rect->x, .y = rect->y, .width = rect->width, .height = rect->height};
  return TRUE;
}

void SignInWebview::on_scale_changed(GObject* overlay, GParamSpec* /*spec*/, gpointer /*self*/) {
  gtk_widget_queue_allocate(GTK_WIDGET(overlay));
}

gboolean SignInWebview::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                         WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  auto* surface = static_cast<SignInWebview*>(self);
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const auto verdict = auth_navigation_guard(uri != nullptr ? uri : "", surface->origin_);
  if (verdict.event) {
    // The page hears the outcome before the webview goes.
    surface->bridge_.emit(kMainWindow.label, verdict.event->name, verdict.event->url);
    webkit_policy_decision_ignore(decision);
    surface->close();
    return TRUE;
  }
  // The webview never opens windows of its own.
  if (verdict.allow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
  } else {
    webkit_policy_decision_ignore(decision);
  }
  return TRUE;
}

gboolean SignInWebview::on_tls_errors(WebKitWebView* view, const char* uri,
                                      GTlsCertificate* certificate, GTlsCertificateFlags /*errors*/,
                                      gpointer self) {
  auto* surface = static_cast<SignInWebview*>(self);
  const auto url = parse_url(uri != nullptr ? uri : "");
  if (!surface->local_ca_ || !url || !url->host) return FALSE;
  const GObjectPtr<GSocketConnectable> identity(
      g_network_address_new(url->host->c_str(), url->port.value_or(443)));
  const GTlsCertificateFlags verdict = g_tls_database_verify_chain(
      surface->local_ca_.get(), certificate, G_TLS_DATABASE_PURPOSE_AUTHENTICATE_SERVER,
      identity.get(), nullptr, G_TLS_DATABASE_VERIFY_NONE, nullptr, nullptr);
  if (verdict != G_TLS_CERTIFICATE_NO_FLAGS) return FALSE;
  webkit_network_session_allow_tls_certificate_for_host(webkit_web_view_get_network_session(view),
                                                        certificate, url->host->c_str());
  // Loading again from inside the failure's own signal would be cancelled with it.
  post_to_ui(
      [view = std::shared_ptr<WebKitWebView>(WEBKIT_WEB_VIEW(g_object_ref(view)), g_object_unref),
       again = std::string(uri)] { webkit_web_view_load_uri(view.get(), again.c_str()); },
      100);
  return TRUE;
}

void SignInWebview::close() {
  if (view_ == nullptr || overlay_ == nullptr) return;
  // Not from inside the webview's own signal: removed on the next turn of the event loop.
  GtkWidget* view = GTK_WIDGET(view_);
  g_signal_handlers_disconnect_by_data(view_, this);
  view_ = nullptr;
  post_to_ui([held = std::shared_ptr<GtkWidget>(GTK_WIDGET(g_object_ref(view)), g_object_unref)] {
    if (GtkWidget* parent = gtk_widget_get_parent(held.get()); GTK_IS_OVERLAY(parent)) {
      gtk_overlay_remove_overlay(GTK_OVERLAY(parent), held.get());
    }
  });
}

void SignInWebview::on_destroy(GtkWidget* /*view*/, gpointer self) {
  static_cast<SignInWebview*>(self)->view_ = nullptr;
}

}  // namespace korvo::gtk
