#include "gtk/main_window.h"

#include <string>

#include "core/app_config.h"
#include "core/main_navigation.h"
#include "gtk/window_icon.h"
#include "gtk/x11_position.h"

namespace korvo::gtk {

MainWindow::MainWindow(GtkApplication* app, WebKitWebView* view, WindowStateStore& states)
    : window_(GTK_WINDOW(gtk_application_window_new(app))),
      view_(view),
      states_(states),
      close_guard_(view, [this]() { close(); }) {
  const std::string title(kMainWindow.title);
  gtk_window_set_title(window_, title.c_str());
  gtk_window_set_resizable(window_, TRUE);
  set_window_icon(window_);

  // Frameless without losing the client-side frame: the frame keeps the resize edges and the
  // shadow, and an empty title bar hidden away takes no room (a visible one takes 46 pixels).
  GtkWidget* no_title_bar = gtk_box_new(GTK_ORIENTATION_HORIZONTAL, 0);
  gtk_widget_set_visible(no_title_bar, FALSE);
  gtk_window_set_titlebar(window_, no_title_bar);

  // The minimum is a minimum of the page's area, so it goes on the webview.
  gtk_widget_set_size_request(GTK_WIDGET(view_), kMainWindow.minimum_size.width,
                              kMainWindow.minimum_size.height);
  overlay_ = GTK_OVERLAY(gtk_overlay_new());
  gtk_overlay_set_child(overlay_, GTK_WIDGET(view_));
  gtk_window_set_child(window_, GTK_WIDGET(overlay_));

  const WindowState state = states_.restore(kMainWindow.label);
  position_ = state.position;
  // A maximized or full-screen window is placed by the window system; moving it would undo that.
  move_on_map_ = position_.has_value() && !state.maximized && !state.fullscreen;
  gtk_window_set_default_size(window_, state.size.width, state.size.height);
  if (state.maximized) gtk_window_maximize(window_);
  if (state.fullscreen) gtk_window_fullscreen(window_);

  g_signal_connect(window_, "close-request", G_CALLBACK(on_close_request), this);
  g_signal_connect(window_, "map", G_CALLBACK(on_map), this);
  g_signal_connect(window_, "destroy", G_CALLBACK(on_destroy), this);
  g_signal_connect(view_, "close", G_CALLBACK(on_view_close), this);
  // Captured before the webview sees the key, so the page cannot swallow it.
  GtkEventController* shortcuts = gtk_shortcut_controller_new();
  gtk_event_controller_set_propagation_phase(shortcuts, GTK_PHASE_CAPTURE);
  gtk_shortcut_controller_add_shortcut(
      GTK_SHORTCUT_CONTROLLER(shortcuts),
      gtk_shortcut_new(gtk_shortcut_trigger_parse_string("<Control>q"),
                       gtk_callback_action_new(on_quit_shortcut, this, nullptr)));
  gtk_widget_add_controller(GTK_WIDGET(window_), shortcuts);
  g_signal_connect(view_, "decide-policy", G_CALLBACK(on_decide_policy), this);

  // The app's scheme is a local one, and WebKit gives a document of a local origin a separate
  // origin per file path unless file pages may reach each other: the page could then read no
  // Blob it made itself (no object URL, no arrayBuffer(), no image from the media store). The
  // setting widens nothing else here: the guard above keeps every file page out of this view,
  // and the app's page remains cross-origin to file:// (its fetches and requests there are
  // still refused). The sign-in webview keeps the default.
  webkit_settings_set_allow_file_access_from_file_urls(webkit_web_view_get_settings(view_), TRUE);
  // Drawn without WebKit's GL compositor, as the sign-in webview is: under a software GL
  // renderer the compositor was about half the main web process (90 MB without it against
  // 180 MB), and the app's page scrolls and paints no slower without it.
  webkit_settings_set_hardware_acceleration_policy(webkit_web_view_get_settings(view_),
                                                   WEBKIT_HARDWARE_ACCELERATION_POLICY_NEVER);

  const std::string start(kStartUrl);
  webkit_web_view_load_uri(view_, start.c_str());
  // Shown whatever the saved "visible" says: a hidden main window would leave a running
  // process with no way to reach it.
  gtk_window_present(window_);
  gtk_widget_grab_focus(GTK_WIDGET(view_));
}

MainWindow::~MainWindow() {
  if (window_ != nullptr) g_signal_handlers_disconnect_by_data(window_, this);
  if (view_ != nullptr) g_signal_handlers_disconnect_by_data(view_, this);
}

void MainWindow::bring_forward() {
  if (window_ == nullptr) return;
  gtk_window_unminimize(window_);
  gtk_widget_set_visible(GTK_WIDGET(window_), TRUE);
  gtk_window_present(window_);
}

void MainWindow::close() {
  if (window_ != nullptr) gtk_window_close(window_);
}

void MainWindow::save_state() {
  WindowState state;
  const bool maximized = gtk_window_is_maximized(window_) != FALSE;
  const bool fullscreen = gtk_window_is_fullscreen(window_) != FALSE;
  // GTK keeps the default size at the size the window has when neither maximized nor full
  // screen, which is the size to come back to.
  gtk_window_get_default_size(window_, &state.size.width, &state.size.height);
  if (state.size.width <= 0 || state.size.height <= 0) state.size = kMainWindow.initial_size;
  if (!maximized && !fullscreen) {
    if (const auto position = read_window_position(window_)) position_ = position;
  }
  state.position = position_;
  state.maximized = maximized;
  state.fullscreen = fullscreen;
  state.visible = gtk_widget_get_visible(GTK_WIDGET(window_)) != FALSE;
  states_.remember(kMainWindow.label, state);
  // A failed write costs only the geometry of the next start; the window closes regardless.
  static_cast<void>(states_.save());
}

gboolean MainWindow::on_close_request(GtkWindow* /*window*/, gpointer self) {
  auto* main = static_cast<MainWindow*>(self);
  // Held until the page has stored unsaved text; the guard closes the window again then.
  if (!main->close_guard_.may_close()) return TRUE;
  main->save_state();
  return FALSE;
}

gboolean MainWindow::on_quit_shortcut(GtkWidget* /*widget*/, GVariant* /*args*/, gpointer self) {
  static_cast<MainWindow*>(self)->close();
  return TRUE;
}

void MainWindow::on_map(GtkWidget* /*widget*/, gpointer self) {
  auto* main = static_cast<MainWindow*>(self);
  if (!main->move_on_map_ || !main->position_) return;
  main->move_on_map_ = false;
  move_window(main->window_, *main->position_);
}

void MainWindow::on_destroy(GtkWidget* /*widget*/, gpointer self) {
  auto* main = static_cast<MainWindow*>(self);
  main->close_guard_.detach();
  main->window_ = nullptr;
  main->view_ = nullptr;
  main->overlay_ = nullptr;
}

gboolean MainWindow::on_decide_policy(WebKitWebView* /*view*/, WebKitPolicyDecision* decision,
                                      WebKitPolicyDecisionType type, gpointer self) {
  if (type != WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION &&
      type != WEBKIT_POLICY_DECISION_TYPE_NEW_WINDOW_ACTION) {
    return FALSE;
  }
  WebKitNavigationAction* action = webkit_navigation_policy_decision_get_navigation_action(
      WEBKIT_NAVIGATION_POLICY_DECISION(decision));
  const char* uri = webkit_uri_request_get_uri(webkit_navigation_action_get_request(action));
  const bool clicked =
      webkit_navigation_action_get_navigation_type(action) == WEBKIT_NAVIGATION_TYPE_LINK_CLICKED;
  const auto verdict = judge_main_navigation(uri != nullptr ? uri : "", clicked);
  // A new window is never opened: the host owns exactly one.
  if (verdict == MainNavigation::kAllow && type == WEBKIT_POLICY_DECISION_TYPE_NAVIGATION_ACTION) {
    webkit_policy_decision_use(decision);
    return TRUE;
  }
  if (verdict == MainNavigation::kOpenInBrowser) {
    auto* main = static_cast<MainWindow*>(self);
    gtk_show_uri(main->window_, uri, GDK_CURRENT_TIME);
  }
  webkit_policy_decision_ignore(decision);
  return TRUE;
}

void MainWindow::on_view_close(WebKitWebView* /*view*/, gpointer self) {
  static_cast<MainWindow*>(self)->close();
}

}  // namespace korvo::gtk
