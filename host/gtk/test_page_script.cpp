/*
 * Runs a script supplied by a test once in a webview's page and leaves the outcome in a file for
 * the test to read. run_test_page_script reads the script and hands a PageScript to the
 * load-changed handler. The first finished load copies it, disconnects itself and starts the async
 * call. The call's completion writes the JSON result or an error object. Each stage owns one
 * PageScript and frees it when it is done with it.
 */
#include "gtk/test_page_script.h"

#include <glib.h>

#include <memory>
#include <nlohmann/json.hpp>
#include <string>
#include <utility>

namespace korvo::gtk {
namespace {

struct PageScript {
  std::string body;
  std::string result_file;
};

void write_result(const std::string& file, const std::string& json) {
  // Written whole and renamed into place, so a test polling for the file never reads half.
  g_autoptr(GError) error = nullptr;
  if (g_file_set_contents(file.c_str(), json.c_str(), static_cast<gssize>(json.size()), &error) ==
      FALSE) {
    g_warning("the test page script's result was not written: %s", error->message);
  }
}

void on_finished(GObject* view, GAsyncResult* result, gpointer data) {
  // Takes back ownership of the copy released to the async call, so it is freed on every return
  // path.
  const std::unique_ptr<PageScript> script(static_cast<PageScript*>(data));
  g_autoptr(GError) error = nullptr;
  g_autoptr(JSCValue) value =
      webkit_web_view_call_async_javascript_function_finish(WEBKIT_WEB_VIEW(view), result, &error);
  if (value == nullptr) {
    write_result(script->result_file, nlohmann::json{{"error", error->message}}.dump());
    return;
  }
  // undefined has no JSON; it is reported as null.
  g_autofree char* json = jsc_value_to_json(value, 0);
  write_result(script->result_file, json != nullptr ? json : "null");
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_FINISHED) return;
  // Once: later loads of the page (a reload, a navigation) run nothing.
  auto call = std::make_unique<PageScript>(*static_cast<PageScript*>(data));
  g_signal_handlers_disconnect_by_func(view, reinterpret_cast<gpointer>(on_load_changed), data);
  const char* body = call->body.c_str();
  webkit_web_view_call_async_javascript_function(view, body, -1, nullptr, nullptr, nullptr, nullptr,
                                                 on_finished, call.release());
}

void release(gpointer data, GClosure* /*closure*/) {
  const std::unique_ptr<PageScript> script(static_cast<PageScript*>(data));
}

}  // namespace

void run_test_page_script(WebKitWebView* view) {
  const char* script_file = g_getenv("KORVO_TEST_PAGE_SCRIPT");
  const char* result_file = g_getenv("KORVO_TEST_PAGE_RESULT");
  if (script_file == nullptr || result_file == nullptr) return;
  g_autofree char* text = nullptr;
  g_autoptr(GError) error = nullptr;
  // A script that cannot be read still yields a result file, so the waiting test sees the error
  // instead of nothing.
  if (g_file_get_contents(script_file, &text, nullptr, &error) == FALSE) {
    write_result(result_file, nlohmann::json{{"error", error->message}}.dump());
    return;
  }
  auto script = std::make_unique<PageScript>(PageScript{.body = text, .result_file = result_file});
  // The signal owns the script until the handler is disconnected or the view goes away; then
  // `release` frees it.
  g_signal_connect_data(view, "load-changed", G_CALLBACK(on_load_changed), script.release(),
                        release, G_CONNECT_DEFAULT);
}

}  // namespace korvo::gtk
