/*
 * Starts the GTK host, printing any startup failure under one prefix and exiting with 1 or the
 * run's status.
 */
#include <gtk/gtk.h>

#include <exception>
#include <iostream>

#include "core/app_config.h"
#include "gtk/application.h"

int main(int argc, char** argv) {
  try {
    // gtk_init_check fails instead of aborting when no display opens.
    if (gtk_init_check() == FALSE) {
      std::cerr << korvo::kStartupFailure << ": cannot open the display\n";
      return 1;
    }
    korvo::gtk::Application application;
    const int status = application.run(argc, argv);
    if (status != 0) std::cerr << korvo::kStartupFailure << ": " << application.failure() << "\n";
    return status;
  } catch (const std::exception& error) {
    std::cerr << korvo::kStartupFailure << ": " << error.what() << "\n";
    return 1;
  }
}
