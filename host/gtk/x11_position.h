// GTK 4 offers no way to read or set a toplevel's position. On X11 the window system still
// allows both, so the saved position is restored there; elsewhere (Wayland) the compositor
// places the window and the position is neither read nor applied.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "core/window_state.h"

namespace korvo::gtk {

std::optional<Position> read_window_position(GtkWindow* window);
void move_window(GtkWindow* window, Position position);

}  // namespace korvo::gtk
