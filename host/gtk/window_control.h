// The window commands' view of a GTK window, and the native move that a press on the page's
// drag region starts.
#pragma once

#include <gtk/gtk.h>

#include <optional>

#include "core/command_dispatch.h"

namespace korvo::gtk {

class GtkWindowControl final : public WindowControl {
 public:
  explicit GtkWindowControl(GtkWindow* window) : window_(window) {}

  [[nodiscard]] std::optional<bool> is_maximized() const override;
  void minimize() override;
  void maximize() override;
  void unmaximize() override;
  void close() override;

 private:
  GtkWindow* window_;
};

// Remembers the last primary-button press on `view` (device, position, time): a window move
// must be started from the press that is still held, and the page only asks after the fact.
class PressTracker {
 public:
  explicit PressTracker(GtkWidget* view);

  // Starts a native move of `window` from the remembered press; false when there is none.
  bool begin_move(GtkWindow* window) const;

 private:
  static gboolean on_event(GtkEventControllerLegacy* controller, GdkEvent* event, gpointer self);

  GdkDevice* device_ = nullptr;  // owned by the display
  double x_ = 0;
  double y_ = 0;
  guint32 time_ = 0;
  bool pressed_ = false;
};

}  // namespace korvo::gtk
