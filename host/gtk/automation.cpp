/*
 * Lets a WebDriver session drive the main window: construction allows automation on the context,
 * and each session started then gets the product name as its application info and answers every
 * request for a new webview with the main window's existing one.
 */
#include "gtk/automation.h"

#include <glib.h>

#include <string>

#include "core/app_config.h"

namespace korvo::gtk {

bool automation_requested() { return g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr; }

Automation::Automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view)
    : main_view_(std::move(main_view)) {
  webkit_web_context_set_automation_allowed(context, TRUE);
  g_signal_connect(context, "automation-started", G_CALLBACK(on_started), this);
}

void Automation::on_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                            gpointer self) {
  WebKitApplicationInfo* info = webkit_application_info_new();
  const std::string name(kIdentity.product_name);
  webkit_application_info_set_name(info, name.c_str());
  webkit_automation_session_set_application_info(session, info);
  webkit_application_info_unref(info);
  g_signal_connect(session, "create-web-view", G_CALLBACK(on_create_web_view), self);
}

WebKitWebView* Automation::on_create_web_view(WebKitAutomationSession* /*session*/, gpointer self) {
  // Returns null when no main window exists.
  return static_cast<Automation*>(self)->main_view_();
}

}  // namespace korvo::gtk
