// The main window's icon: the 128-pixel product icon, compiled in as a resource and found
// through the icon theme under the application identifier, the name a .desktop entry uses.
#pragma once

#include <gtk/gtk.h>

namespace korvo::gtk {

void set_window_icon(GtkWindow* window);

}  // namespace korvo::gtk
