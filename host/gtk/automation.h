// Test builds only (KORVO_AUTOMATION): lets WebKitWebDriver drive the main window. The driver
// starts the host with WEBKIT_INSPECTOR_SERVER set, asks the web context for an automation
// session and then for a webview, which is the main window's own.
#pragma once

#include <webkit/webkit.h>

#include <functional>

namespace korvo::gtk {

// Whether this process was started by WebKitWebDriver.
bool automation_requested();

class Automation {
 public:
  // `main_view` gives the main window's webview, or null when there is none.
  Automation(WebKitWebContext* context, std::function<WebKitWebView*()> main_view);

 private:
  static void on_started(WebKitWebContext* context, WebKitAutomationSession* session,
                         gpointer self);
  static WebKitWebView* on_create_web_view(WebKitAutomationSession* session, gpointer self);

  std::function<WebKitWebView*()> main_view_;
};

}  // namespace korvo::gtk
