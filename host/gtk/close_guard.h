// Gives the page the chance to store what the user typed before the main window goes: the
// first close request is held while the page answers the "korvo:before-close" event, and the
// window then closes for real. A page that does not answer in time does not keep it open.
#pragma once

#include <webkit/webkit.h>

#include <functional>

namespace korvo::gtk {

inline constexpr guint kCloseWaitMs = 5000;

class CloseGuard {
 public:
  // `close_again` closes the window once the page is done.
  CloseGuard(WebKitWebView* view, std::function<void()> close_again);
  ~CloseGuard();
  CloseGuard(const CloseGuard&) = delete;
  CloseGuard& operator=(const CloseGuard&) = delete;

  // True when the window may close now; false while the page is still storing its work.
  [[nodiscard]] bool may_close();
  // The view is going away: nothing more is asked of it.
  void detach();

 private:
  static void on_page_done(GObject* view, GAsyncResult* result, gpointer data);
  static gboolean on_timeout(gpointer self);
  void finish();

  WebKitWebView* view_;
  std::function<void()> close_again_;
  bool asked_ = false;
  bool done_ = false;
  guint timeout_ = 0;
};

}  // namespace korvo::gtk
