/*
 * Wraps a GTK window for the window commands, each of which does nothing on a null window. Also
 * tracks primary presses on the webview, so that a native window move can start from a press that
 * is still held.
 */
#include "gtk/window_control.h"

namespace korvo::gtk {

std::optional<bool> GtkWindowControl::is_maximized() const {
  // An unrealized window has no surface to ask, so its state is reported as unknown rather than
  // false.
  if (window_ == nullptr || !gtk_widget_get_realized(GTK_WIDGET(window_))) return std::nullopt;
  return gtk_window_is_maximized(window_) != FALSE;
}

void GtkWindowControl::minimize() {
  if (window_ != nullptr) gtk_window_minimize(window_);
}

void GtkWindowControl::maximize() {
  if (window_ != nullptr) gtk_window_maximize(window_);
}

void GtkWindowControl::unmaximize() {
  if (window_ != nullptr) gtk_window_unmaximize(window_);
}

void GtkWindowControl::close() {
  if (window_ != nullptr) gtk_window_close(window_);
}

PressTracker::PressTracker(GtkWidget* view) {
  // Capture phase and never claiming the event: the webview still gets every press.
  GtkEventController* controller = gtk_event_controller_legacy_new();
  gtk_event_controller_set_propagation_phase(controller, GTK_PHASE_CAPTURE);
  g_signal_connect(controller, "event", G_CALLBACK(on_event), this);
  gtk_widget_add_controller(view, controller);
}

gboolean PressTracker::on_event(GtkEventControllerLegacy* /*controller*/, GdkEvent* event,
                                gpointer self) {
  auto* tracker = static_cast<PressTracker*>(self);
  const GdkEventType type = gdk_event_get_event_type(event);
  if (type == GDK_BUTTON_PRESS && gdk_button_event_get_button(event) == GDK_BUTTON_PRIMARY) {
    tracker->device_ = gdk_event_get_device(event);
    tracker->time_ = gdk_event_get_time(event);
    // A press counts only when it has a position, since the move needs one.
    tracker->pressed_ = gdk_event_get_position(event, &tracker->x_, &tracker->y_) != FALSE;
  } else if (type == GDK_BUTTON_RELEASE) {
    // A release of any button ends the held press.
    tracker->pressed_ = false;
  }
  return FALSE;
}

bool PressTracker::begin_move(GtkWindow* window) const {
  if (!pressed_ || window == nullptr) return false;
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // Only a toplevel surface can start an interactive move; a missing or non-toplevel surface gives
  // false.
  if (surface == nullptr || !GDK_IS_TOPLEVEL(surface)) return false;
  gdk_toplevel_begin_move(GDK_TOPLEVEL(surface), device_, GDK_BUTTON_PRIMARY, x_, y_, time_);
  return true;
}

}  // namespace korvo::gtk
