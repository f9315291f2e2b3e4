// The main window: frameless yet resizable, one webview showing the web UI, geometry restored
// from and written back to the window-state store.
#pragma once

#include <gtk/gtk.h>
#include <webkit/webkit.h>

#include <optional>

#include "core/window_state.h"
#include "gtk/close_guard.h"

namespace korvo::gtk {

class MainWindow {
 public:
  // Takes the (floating) `view`; the window belongs to `app` until it is closed.
  MainWindow(GtkApplication* app, WebKitWebView* view, WindowStateStore& states);
  ~MainWindow();
  MainWindow(const MainWindow&) = delete;
  MainWindow& operator=(const MainWindow&) = delete;

  [[nodiscard]] bool alive() const { return window_ != nullptr; }
  [[nodiscard]] WebKitWebView* view() const { return view_; }
  [[nodiscard]] GtkWindow* window() const { return window_; }
  // The layer over the page, where the sign-in webview goes.
  [[nodiscard]] GtkOverlay* overlay() const { return overlay_; }

  // Leaves the minimized state, shows and focuses the window; nothing when it is gone.
  void bring_forward();
  void close();

 private:
  static gboolean on_close_request(GtkWindow* window, gpointer self);
  static void on_map(GtkWidget* widget, gpointer self);
  static void on_destroy(GtkWidget* widget, gpointer self);
  static void on_view_close(WebKitWebView* view, gpointer self);
  static gboolean on_quit_shortcut(GtkWidget* widget, GVariant* args, gpointer self);
  static gboolean on_decide_policy(WebKitWebView* view, WebKitPolicyDecision* decision,
                                   WebKitPolicyDecisionType type, gpointer self);

  void save_state();

  GtkWindow* window_ = nullptr;  // owned by GTK; cleared when destroyed
  WebKitWebView* view_ = nullptr;
  GtkOverlay* overlay_ = nullptr;
  WindowStateStore& states_;
  std::optional<Position> position_;  // last position outside maximized and full screen
  bool move_on_map_ = false;
  // Every way of closing (the title bar, the window manager, Ctrl+Q, SIGTERM) passes here.
  CloseGuard close_guard_;
};

}  // namespace korvo::gtk
