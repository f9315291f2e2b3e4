#include "gtk/close_guard.h"

#include <utility>

namespace korvo::gtk {
namespace {

// The guard of a view, found again when the page's answer comes back; cleared before the
// guard goes, so a late answer finds nobody.
constexpr const char* kGuardKey = "korvo-close-guard";

// Every listener may hand over work to wait for; failures are the page's to show.
constexpr const char* kBeforeClose = R"js(
const waits = [];
window.dispatchEvent(new CustomEvent('korvo:before-close', {
  detail: { waitUntil: (work) => { waits.push(work); } },
}));
await Promise.allSettled(waits);
return true;
)js";

}  // namespace

CloseGuard::CloseGuard(WebKitWebView* view, std::function<void()> close_again)
    : view_(view), close_again_(std::move(close_again)) {
  g_object_set_data(G_OBJECT(view_), kGuardKey, this);
}

CloseGuard::~CloseGuard() {
  detach();
  if (timeout_ != 0) g_source_remove(timeout_);
}

void CloseGuard::detach() {
  if (view_ != nullptr) g_object_set_data(G_OBJECT(view_), kGuardKey, nullptr);
  view_ = nullptr;
}

bool CloseGuard::may_close() {
  if (done_ || view_ == nullptr) return true;
  if (asked_) return false;
  asked_ = true;
  webkit_web_view_call_async_javascript_function(view_, kBeforeClose, -1, nullptr, nullptr, nullptr,
                                                 nullptr, on_page_done, nullptr);
  timeout_ = g_timeout_add(kCloseWaitMs, on_timeout, this);
  return false;
}

void CloseGuard::finish() {
  if (done_) return;
  done_ = true;
  if (timeout_ != 0) g_source_remove(timeout_);
  timeout_ = 0;
  close_again_();
}

void CloseGuard::on_page_done(GObject* view, GAsyncResult* result, gpointer /*data*/) {
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  // A page that failed to answer has had its chance; the window closes either way.
  auto* guard = static_cast<CloseGuard*>(g_object_get_data(view, kGuardKey));
  if (guard != nullptr) guard->finish();
}

gboolean CloseGuard::on_timeout(gpointer self) {
  auto* guard = static_cast<CloseGuard*>(self);
  guard->timeout_ = 0;
  guard->finish();
  return G_SOURCE_REMOVE;
}

}  // namespace korvo::gtk
