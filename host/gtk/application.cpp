#include "gtk/application.h"

#include <glib-unix.h>

#include <csignal>
#include <exception>
#include <utility>
#include <variant>

#include "core/app_config.h"
#include "core/asset_table.h"
#include "core/export_request.h"
#include "gtk/user_folders.h"

#ifdef KORVO_AUTOMATION
#include "gtk/test_page_script.h"
#endif

namespace korvo::gtk {

Application::Application() {
  const std::string id(kIdentity.identifier);
  // Handling the command line in the running instance is what makes a second launch hand over
  // its arguments and working directory and then end without a window.
  app_.reset(gtk_application_new(id.c_str(), G_APPLICATION_HANDLES_COMMAND_LINE));
  g_signal_connect(app_.get(), "startup", G_CALLBACK(on_startup), this);
  g_signal_connect(app_.get(), "command-line", G_CALLBACK(on_command_line), this);
}

namespace {

bool session_bus_available() {
  GError* error = nullptr;
  GObjectPtr<GDBusConnection> bus(g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, &error));
  if (error != nullptr) g_error_free(error);
  return bus != nullptr;
}

}  // namespace

int Application::run(int argc, char** argv) {
  // With a session bus the application identifier keeps the host single; without one, the lock
  // in the runtime folder does.
  if (!session_bus_available()) {
    auto outcome = InstanceLock::acquire(g_get_user_runtime_dir(),
                                         std::string(kIdentity.identifier), [this]() {
                                           if (failure_.empty() && bridge_) show_main_window();
                                         });
    if (std::holds_alternative<InstanceLock::HandedOver>(outcome)) return 0;
    if (auto* refused = std::get_if<InstanceLock::Refused>(&outcome)) {
      failure_ = refused->message;
      return 1;
    }
    instance_lock_ = std::move(std::get<std::unique_ptr<InstanceLock>>(outcome));
    // WebKit hands the session bus named here to its sandboxed processes through a proxy and
    // aborts when that proxy cannot reach it: an address that leads nowhere is dropped.
    g_unsetenv("DBUS_SESSION_BUS_ADDRESS");
  }
  const int status = g_application_run(G_APPLICATION(app_.get()), argc, argv);
  if (status != 0 && failure_.empty()) failure_ = "the event loop ended with an error";
  return failure_.empty() ? status : 1;
}

// Runs once, in the instance that owns the application identifier.
void Application::on_startup(GApplication* /*app*/, gpointer self) {
  auto* application = static_cast<Application*>(self);
  try {
    application->start();
  } catch (const std::exception& error) {
    application->failure_ = error.what();
    g_application_quit(G_APPLICATION(application->app_.get()));
  }
}

void Application::start() {
  const UserFolders folders = user_folders();
  window_states_ = std::make_unique<WindowStateStore>(
      folders.config / std::string(kWindowStateFileName), kMainWindow);
  // The local services' certificate authority, trusted beside the system's.
  const char* ca_file = g_getenv("KORVO_CA_FILE");
  http_ = std::make_unique<HttpClient>(ca_file != nullptr ? ca_file : "");
  bridge_ = std::make_unique<PageBridge>();
  bridge_->set_http_client(http_.get());
  engine_ = std::make_unique<WebEngine>(
      folders, embedded_assets(), [this](WebKitURISchemeRequest* request) {
        // Response bodies belong to the page that made the request: the main window's.
        const bool host_page = main_ && main_->alive() &&
                               webkit_uri_scheme_request_get_web_view(request) == main_->view();
        return http_->answer_body(request, host_page);
      });
#ifdef KORVO_AUTOMATION
  const bool automated = automation_requested();
#else
  const bool automated = false;
#endif
  sign_in_ = std::make_unique<SignInWebview>(
      *engine_, *bridge_,
      [this]() -> GtkOverlay* { return main_ && main_->alive() ? main_->overlay() : nullptr; },
      automated);
  bridge_->set_auth_open(
      [this](const std::string& url, auto done) { sign_in_->open(url, std::move(done)); });
  export_ = std::make_unique<ExportSave>(
      *http_,
      [this]() -> GtkWindow* { return main_ && main_->alive() ? main_->window() : nullptr; },
      [this](std::string_view payload) {
        bridge_->emit(kMainWindow.label, kExportProgressEvent, payload);
      });
  bridge_->set_export_save(
      [this](const std::string& args, ReplyFn reply) { export_->run(args, std::move(reply)); });
  local_trust_ = std::make_unique<LocalCertificateTrust>(ca_file != nullptr ? ca_file : "");
  bridge_->set_trust_local_certificate(
      [this](WebKitNetworkSession* session, const std::string& args, ReplyFn reply) {
        local_trust_->trust(session, args, std::move(reply));
      });
  // Stopped from outside, the window still closes properly and so writes its geometry.
  g_unix_signal_add(SIGTERM, on_terminate, this);
  g_unix_signal_add(SIGINT, on_terminate, this);
}

// Every launch ends up here in the running instance, the first one included. Later launches'
// arguments and working directory are deliberately not used.
int Application::on_command_line(GApplication* /*app*/, GApplicationCommandLine* /*command_line*/,
                                 gpointer self) {
  auto* application = static_cast<Application*>(self);
  if (!application->failure_.empty()) return 1;
  application->show_main_window();
  return 0;
}

void Application::show_main_window() {
  if (main_ && main_->alive()) {
    main_->bring_forward();
    return;
  }
#ifdef KORVO_AUTOMATION
  const bool automated = automation_requested();
#else
  const bool automated = false;
#endif
  WebKitUserContentManager* content = bridge_->new_page(std::string(kMainWindow.label));
  main_ = std::make_unique<MainWindow>(app_.get(), engine_->create_view(automated, content),
                                       *window_states_);
  bridge_->attach(content, main_->view(), main_->window());
#ifdef KORVO_AUTOMATION
  // Allowed only once the main webview exists: WebKit gives every automated webview made while
  // automation is allowed a throwaway network session of its own, and the main page must keep
  // its local database across a restart under the driver as it does for a user.
  if (!automation_) {
    automation_ = std::make_unique<Automation>(engine_->context(), [this]() -> WebKitWebView* {
      return main_ && main_->alive() ? main_->view() : nullptr;
    });
  }
  run_test_page_script(main_->view());
#endif
}

gboolean Application::on_terminate(gpointer self) {
  auto* application = static_cast<Application*>(self);
  if (application->main_ && application->main_->alive()) {
    application->main_->close();
  } else {
    g_application_quit(G_APPLICATION(application->app_.get()));
  }
  return G_SOURCE_CONTINUE;
}

}  // namespace korvo::gtk
