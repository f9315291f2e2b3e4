// The baseline the host is measured against: a GTK 4 window of the host's size whose only
// content is a WebKitGTK webview showing a nearly empty page (or, for the fetch benchmark, a
// page of the local services). Like the host's test build it
// lets WebKitWebDriver drive it, so both are measured the same way.
#include <gtk/gtk.h>
#include <webkit/webkit.h>

namespace {

WebKitWebView* the_view = nullptr;

WebKitWebView* hand_over_view(WebKitAutomationSession* /*session*/, gpointer /*data*/) {
  return the_view;
}

void on_automation_started(WebKitWebContext* /*context*/, WebKitAutomationSession* session,
                           gpointer /*data*/) {
  g_signal_connect(session, "create-web-view", G_CALLBACK(hand_over_view), nullptr);
}

void on_activate(GtkApplication* app, gpointer /*data*/) {
  WebKitWebContext* context = webkit_web_context_new();
  const bool automated = g_getenv("WEBKIT_INSPECTOR_SERVER") != nullptr;
  if (automated) {
    webkit_web_context_set_automation_allowed(context, TRUE);
    g_signal_connect(context, "automation-started", G_CALLBACK(on_automation_started), nullptr);
  }
  the_view = WEBKIT_WEB_VIEW(g_object_new(WEBKIT_TYPE_WEB_VIEW, "web-context", context,
                                          "is-controlled-by-automation", automated, nullptr));
  g_object_unref(context);
  // The fetch benchmark loads pages of the local services: their certificate, when given, is
  // accepted for localhost (that one certificate, not any).
  if (const char* file = g_getenv("KORVO_TRUSTED_CERTIFICATE")) {
    if (GTlsCertificate* certificate = g_tls_certificate_new_from_file(file, nullptr)) {
      webkit_network_session_allow_tls_certificate_for_host(
          webkit_web_view_get_network_session(the_view), certificate, "localhost");
      g_object_unref(certificate);
    }
  }
  GtkWidget* window = gtk_application_window_new(app);
  gtk_window_set_default_size(GTK_WINDOW(window), 1440, 900);
  gtk_window_set_child(GTK_WINDOW(window), GTK_WIDGET(the_view));
  g_signal_connect_swapped(the_view, "close", G_CALLBACK(gtk_window_destroy), window);
  webkit_web_view_load_html(the_view, "<!doctype html><title>empty</title><p>.</p>", "about:blank");
  gtk_window_present(GTK_WINDOW(window));
}

}  // namespace

int main(int argc, char** argv) {
  GtkApplication* app = gtk_application_new(nullptr, G_APPLICATION_NON_UNIQUE);
  g_signal_connect(app, "activate", G_CALLBACK(on_activate), nullptr);
  const int status = g_application_run(G_APPLICATION(app), argc, argv);
  g_object_unref(app);
  return status;
}
