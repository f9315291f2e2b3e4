/*
 * Reads and sets a window's position through Xlib on X11 surfaces; on any other surface both
 * functions do nothing.
 */
#include "gtk/x11_position.h"

#include <gdk/x11/gdkx.h>

namespace korvo::gtk {

namespace {

GdkSurface* x11_surface(GtkWindow* window) {
  GdkSurface* surface = gtk_native_get_surface(GTK_NATIVE(window));
  // Null when the window has no surface yet or when the backend is not X11.
  return surface != nullptr && GDK_IS_X11_SURFACE(surface) ? surface : nullptr;
}

}  // namespace

std::optional<Position> read_window_position(GtkWindow* window) {
  GdkSurface* surface = x11_surface(window);
  if (surface == nullptr) return std::nullopt;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  const Window xid = gdk_x11_surface_get_xid(surface);
  int x = 0;
  int y = 0;
  Window child = 0;
  // Translates the window's own (0, 0) into root-window coordinates; a zero return means the
  // translation failed, and no position is reported.
  if (XTranslateCoordinates(display, xid, DefaultRootWindow(display), 0, 0, &x, &y, &child) == 0) {
    return std::nullopt;
  }
  return Position{.x = x, .y = y};
}

void move_window(GtkWindow* window, Position position) {
  GdkSurface* surface = x11_surface(window);
  if (surface == nullptr) return;
  Display* display = gdk_x11_display_get_xdisplay(gdk_surface_get_display(surface));
  XMoveWindow(display, gdk_x11_surface_get_xid(surface), position.x, position.y);
}

}  // namespace korvo::gtk
