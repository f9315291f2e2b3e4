#include "gtk/window_icon.h"

#include <string>

#include "core/app_config.h"

namespace korvo::gtk {

namespace {
// Where window_icon.gresource.xml puts the icon, in the layout of the hicolor theme.
constexpr const char* kIconResourcePath = "/app/korvonote/desktop/icons";
}  // namespace

void set_window_icon(GtkWindow* window) {
  GtkIconTheme* theme = gtk_icon_theme_get_for_display(gtk_widget_get_display(GTK_WIDGET(window)));
  gtk_icon_theme_add_resource_path(theme, kIconResourcePath);
  const std::string name(kIdentity.identifier);
  gtk_window_set_default_icon_name(name.c_str());
  gtk_window_set_icon_name(window, name.c_str());
}

}  // namespace korvo::gtk
