// The process: a GtkApplication whose identifier makes it the single instance, the host
// facilities it registers at startup, and the main window it opens.
#pragma once

#include <gtk/gtk.h>

#include <memory>
#include <string>

#include "core/window_state.h"
#include "gtk/export_save.h"
#include "gtk/gobject_ptr.h"
#include "gtk/http_client.h"
#include "gtk/instance_lock.h"
#include "gtk/local_certificate_trust.h"
#include "gtk/main_window.h"
#include "gtk/page_bridge.h"
#include "gtk/sign_in_webview.h"
#include "gtk/web_engine.h"

#ifdef KORVO_AUTOMATION
#include "gtk/automation.h"
#endif

namespace korvo::gtk {

class Application {
 public:
  Application();

  // Runs the event loop; non-zero when the host could not start or the loop failed, with the
  // reason in failure().
  int run(int argc, char** argv);
  [[nodiscard]] const std::string& failure() const { return failure_; }

 private:
  static void on_startup(GApplication* app, gpointer self);
  static int on_command_line(GApplication* app, GApplicationCommandLine* command_line,
                             gpointer self);
  static gboolean on_terminate(gpointer self);

  void start();
  void show_main_window();

  // Declared first so it is released last, once nothing of this instance uses the data folder.
  std::unique_ptr<InstanceLock> instance_lock_;
  GObjectPtr<GtkApplication> app_;
  std::unique_ptr<WindowStateStore> window_states_;
  std::unique_ptr<HttpClient> http_;
  std::unique_ptr<PageBridge> bridge_;
  std::unique_ptr<ExportSave> export_;
  std::unique_ptr<LocalCertificateTrust> local_trust_;
  std::unique_ptr<WebEngine> engine_;
#ifdef KORVO_AUTOMATION
  std::unique_ptr<Automation> automation_;
#endif
  std::unique_ptr<MainWindow> main_;
  std::unique_ptr<SignInWebview> sign_in_;
  std::string failure_;
};

}  // namespace korvo::gtk
