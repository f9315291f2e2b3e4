// The export command: the system save dialog, then the page's export request streamed through
// the host HTTP client into a hidden partial file beside the chosen one, which is renamed into
// place only once the whole archive is written; or, when the page fetched the archive itself,
// the pieces it sends, written in order. A failed or dismissed export leaves no file.
#pragma once

#include <gtk/gtk.h>

#include <functional>
#include <memory>
#include <string>
#include <string_view>

#include "core/export_chunks.h"
#include "gtk/page_bridge.h"

namespace korvo::gtk {

class HttpClient;

class ExportSave {
 public:
  // `parent`: the window the dialog belongs to (null when there is none); `progress`: sends a
  // progress payload to the page.
  ExportSave(HttpClient& http, std::function<GtkWindow*()> parent,
             std::function<void(std::string_view payload)> progress);
  ~ExportSave();
  ExportSave(const ExportSave&) = delete;
  ExportSave& operator=(const ExportSave&) = delete;

  // Answers null when the user dismissed the dialog or cancelled, {"bytes": N} once saved, or
  // the error. {"cancel": true} cancels the running transfer (its partial file goes) and
  // answers null. In the chunked form, begin answers {"open": true} once the file is open,
  // each piece {"received": N} once written (null when cancelled meanwhile), and finish
  // {"bytes": N} once saved.
  void run(const std::string& args_json, ReplyFn reply);

 private:
  struct Job;
  void run_chunked(ExportChunkCall call, ReplyFn reply);
  void drop_deserted_export();
  void finish(const Reply& reply);

  HttpClient& http_;
  std::function<GtkWindow*()> parent_;
  std::function<void(std::string_view)> progress_;
  std::unique_ptr<Job> job_;
  ExportChunkLedger chunks_;
};

}  // namespace korvo::gtk
