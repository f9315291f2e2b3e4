#include "gtk/export_save.h"

#include <nlohmann/json.hpp>
#include <optional>
#include <utility>

#include "core/export_chunks.h"
#include "core/export_request.h"
#include "gtk/gobject_ptr.h"
#include "gtk/http_client.h"

namespace korvo::gtk {

namespace {

constexpr gsize kChunkBytes = gsize{256} << 10U;
// Progress is reported at most once per this many bytes, and once at the end.
constexpr std::uint64_t kProgressStep = std::uint64_t{1} << 20U;

std::string error_text(GError* error, std::string_view fallback) {
  std::string text = error != nullptr ? error->message : std::string(fallback);
  if (error != nullptr) g_error_free(error);
  return text;
}

struct GBytesUnref {
  void operator()(GBytes* bytes) const { g_bytes_unref(bytes); }
};

}  // namespace

struct ExportSave::Job {
  ExportSave* owner = nullptr;
  ExportRequest request;
  GObjectPtr<GtkFileChooserNative> dialog;
  GObjectPtr<GFile> target;
  GObjectPtr<GFile> partial;
  GObjectPtr<GInputStream> body;
  GObjectPtr<GOutputStream> out;
  GObjectPtr<GCancellable> cancellable{g_cancellable_new()};
  std::optional<std::uint64_t> total;
  std::uint64_t received = 0;
  std::uint64_t reported = 0;
  std::uint64_t http_id = 0;
  // The page sends the archive itself, piece by piece, instead of the host fetching it.
  bool chunked = false;
  std::string piece;  // the piece being written, held until the write is done
  std::unique_ptr<GBytes, GBytesUnref> block;  // what is left to write of a fetched block
  bool transferring = false;
  // Set by the page's cancel; the next callback of the transfer ends the job. The GIO
  // cancellable stays for the host going away, when the job may no longer be touched.
  bool cancelled = false;
  // The answer to the call that waits on the job: the export's own call, or in the chunked
  // form the begin, piece or finish being carried out (none between pieces).
  ReplyFn reply;

  void cancel();
  void abandon();

  void choose_target(GtkWindow* parent);
  void start_transfer();
  void write_piece(std::string bytes);
  void on_head(const Reply& head);
  void write_small_body(const std::string& base64);
  void read_next();
  void write_block();
  void fail(const std::string& message);
  void complete();

  static void on_dialog_response(GtkNativeDialog* dialog, int response, gpointer job);
  static void on_read(GObject* source, GAsyncResult* result, gpointer job);
  static void on_written(GObject* source, GAsyncResult* result, gpointer job);
  static void on_piece_written(GObject* source, GAsyncResult* result, gpointer job);
};

ExportSave::ExportSave(HttpClient& http, std::function<GtkWindow*()> parent,
                       std::function<void(std::string_view payload)> progress)
    : http_(http), parent_(std::move(parent)), progress_(std::move(progress)) {}

ExportSave::~ExportSave() {
  if (!job_) return;
  g_cancellable_cancel(job_->cancellable.get());
  // An export the host leaves unfinished leaves nothing that looks like an archive either.
  if (job_->partial) g_file_delete(job_->partial.get(), nullptr, nullptr);
}

void ExportSave::run(const std::string& args_json, ReplyFn reply) {
  // Pieces first: each is megabytes of text, read once.
  if (auto call = parse_export_chunk_call(args_json)) {
    if (auto* error = std::get_if<std::string>(&*call)) {
      reply(reply_error(*error));
      return;
    }
    run_chunked(std::get<ExportChunkCall>(std::move(*call)), std::move(reply));
    return;
  }
  if (is_export_cancel(args_json)) {
    // Answered first: ending the transfer may finish the job at once.
    reply(reply_null());
    if (job_) job_->cancel();
    return;
  }
  drop_deserted_export();
  if (job_) {
    reply(reply_error("an export is already running"));
    return;
  }
  auto parsed = parse_export_request(args_json);
  if (auto* error = std::get_if<std::string>(&parsed)) {
    reply(reply_error(*error));
    return;
  }
  job_ = std::make_unique<Job>();
  job_->owner = this;
  job_->request = std::get<ExportRequest>(std::move(parsed));
  job_->reply = std::move(reply);
  job_->choose_target(parent_());
}

void ExportSave::run_chunked(ExportChunkCall call, ReplyFn reply) {
  if (auto* begin = std::get_if<ExportBegin>(&call)) {
    drop_deserted_export();
    if (job_) {
      reply(reply_error("an export is already running"));
      return;
    }
    job_ = std::make_unique<Job>();
    job_->owner = this;
    job_->chunked = true;
    job_->request.suggested_name = std::move(begin->suggested_name);
    job_->reply = std::move(reply);
    job_->choose_target(parent_());
    return;
  }
  if (auto* piece = std::get_if<ExportChunk>(&call)) {
    const bool idle = chunks_.is_open() && !chunks_.is_writing();
    if (auto refusal = chunks_.take(piece->index)) {
      // A piece out of order breaks the archive: the export ends, its partial file with it.
      if (idle && job_) {
        job_->reply = std::move(reply);
        job_->fail(*refusal);
      } else {
        reply(reply_error(*refusal));
      }
      return;
    }
    job_->reply = std::move(reply);
    job_->write_piece(std::move(piece->bytes));
    return;
  }
  if (auto refusal = chunks_.may_finish()) {
    reply(reply_error(*refusal));
    return;
  }
  job_->reply = std::move(reply);
  job_->received = chunks_.bytes();
  job_->complete();
}

void ExportSave::drop_deserted_export() {
  // A chunked export open between pieces when the page starts another: the page cannot start
  // one while its own runs, so the page that opened it has gone (reloaded) without ending it,
  // and it would block every export after it.
  if (job_ && job_->chunked && chunks_.is_open() && !chunks_.is_writing()) job_->abandon();
}

void ExportSave::finish(const Reply& reply) {
  chunks_.close();
  // The job goes first, so that its reply may start the next export.
  const std::unique_ptr<Job> done = std::move(job_);
  if (done->reply) done->reply(reply);
}

void ExportSave::Job::choose_target(GtkWindow* parent) {
#ifdef KORVO_AUTOMATION
  // Test builds may name the file instead of driving the dialog; "cancel" dismisses it.
  if (const char* path = g_getenv("KORVO_TEST_EXPORT_PATH"); path != nullptr && *path != '\0') {
    if (std::string_view(path) == "cancel") {
      owner->finish(reply_null());
      return;
    }
    target.reset(g_file_new_for_path(path));
    start_transfer();
    return;
  }
#endif
  dialog.reset(gtk_file_chooser_native_new("Export", parent, GTK_FILE_CHOOSER_ACTION_SAVE, "_Save",
                                           "_Cancel"));
  auto* chooser = GTK_FILE_CHOOSER(dialog.get());
  gtk_file_chooser_set_current_name(chooser, request.suggested_name.c_str());
  GtkFileFilter* zip = gtk_file_filter_new();
  gtk_file_filter_set_name(zip, "ZIP archive");
  gtk_file_filter_add_pattern(zip, "*.zip");
  gtk_file_filter_add_mime_type(zip, "application/zip");
  gtk_file_chooser_add_filter(chooser, zip);  // takes the filter
  gtk_native_dialog_set_modal(GTK_NATIVE_DIALOG(dialog.get()), TRUE);
  g_signal_connect(dialog.get(), "response", G_CALLBACK(Job::on_dialog_response), this);
  gtk_native_dialog_show(GTK_NATIVE_DIALOG(dialog.get()));
}

void ExportSave::Job::on_dialog_response(GtkNativeDialog* dialog, int response, gpointer data) {
  auto* job = static_cast<Job*>(data);
  if (response != GTK_RESPONSE_ACCEPT) {
    job->owner->finish(reply_null());
    return;
  }
  job->target.reset(gtk_file_chooser_get_file(GTK_FILE_CHOOSER(dialog)));
  if (!job->target) {
    job->owner->finish(reply_null());
    return;
  }
  job->start_transfer();
}

void ExportSave::Job::start_transfer() {
  GObjectPtr<GFile> folder(g_file_get_parent(target.get()));
  char* base = g_file_get_basename(target.get());
  char* unique = g_uuid_string_random();
  const std::string partial_name = export_temp_name(base != nullptr ? base : "export.zip", unique);
  g_free(unique);
  g_free(base);
  if (!folder) {
    fail("invalid export file");
    return;
  }
  partial.reset(g_file_get_child(folder.get(), partial_name.c_str()));
  GError* error = nullptr;
  out.reset(G_OUTPUT_STREAM(
      g_file_create(partial.get(), G_FILE_CREATE_PRIVATE, cancellable.get(), &error)));
  if (!out) {
    partial.reset();  // nothing was created
    fail(error_text(error, "could not create the export file"));
    return;
  }
  if (chunked) {
    // The file is open: the page may send its pieces.
    transferring = true;
    owner->chunks_.open();
    const ReplyFn begun = std::move(reply);
    reply = nullptr;
    begun({.ok = true, .value = R"({"open":true})"});
    return;
  }
  HttpRequest http_request{.method = "GET",
                           .url = request.url,
                           .headers = request.headers,
                           .body = std::nullopt,
                           .max_redirections = 0};
  const std::uint64_t id = owner->http_.open(std::move(http_request));
  http_id = id;
  transferring = true;
  owner->http_.send(id, [this, id](const Reply& head) {
    if (cancelled) {
      owner->http_.cancel_body(id);
      abandon();
      return;
    }
    if (!head.ok) {
      fail(head.value);
      return;
    }
    const auto value = nlohmann::json::parse(head.value, nullptr, false);
    const int status = value.is_object() ? value.value("status", 0) : 0;
    if (status != 200) {
      owner->http_.cancel_body(id);
      fail(std::string(kExportFailed));
      return;
    }
    HeaderList headers;
    if (value.contains("headers") && value["headers"].is_array()) {
      for (const auto& pair : value["headers"]) {
        if (pair.is_array() && pair.size() == 2 && pair[0].is_string() && pair[1].is_string()) {
          headers.emplace_back(pair[0].get<std::string>(), pair[1].get<std::string>());
        }
      }
    }
    total = announced_length(headers);
    if (value.contains("body") && value["body"].is_string()) {
      owner->http_.cancel_body(id);
      write_small_body(value["body"].get<std::string>());
      return;
    }
    body.reset(owner->http_.take_body_stream(id));
    if (!body) {
      fail(std::string(kExportFailed));
      return;
    }
    read_next();
  });
}

void ExportSave::Job::write_small_body(const std::string& base64) {
  gsize length = 0;
  guchar* bytes = g_base64_decode(base64.c_str(), &length);
  GError* error = nullptr;
  gsize written = 0;
  const gboolean ok =
      g_output_stream_write_all(out.get(), bytes, length, &written, cancellable.get(), &error);
  g_free(bytes);
  if (ok == FALSE) {
    fail(error_text(error, "could not write the export file"));
    return;
  }
  received = written;
  complete();
}

void ExportSave::Job::write_piece(std::string bytes) {
  piece = std::move(bytes);
  // Written whole: a short write would leave a hole in the archive.
  g_output_stream_write_all_async(out.get(), piece.data(), piece.size(), G_PRIORITY_DEFAULT,
                                  cancellable.get(), on_piece_written, this);
}

void ExportSave::Job::on_piece_written(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  gsize written = 0;
  const gboolean ok =
      g_output_stream_write_all_finish(G_OUTPUT_STREAM(source), result, &written, &error);
  if (ok == FALSE && g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
    g_error_free(error);
    return;  // the host is going away; its job with it
  }
  auto* job = static_cast<Job*>(data);
  if (job->cancelled) {
    if (error != nullptr) g_error_free(error);
    job->abandon();
    return;
  }
  if (ok == FALSE) {
    job->fail(error_text(error, "could not write the export file"));
    return;
  }
  job->piece.clear();
  job->piece.shrink_to_fit();
  job->owner->chunks_.written(written);
  const ReplyFn answer = std::move(job->reply);
  job->reply = nullptr;
  answer({.ok = true, .value = nlohmann::json({{"received", job->owner->chunks_.bytes()}}).dump()});
}

void ExportSave::Job::read_next() {
  g_input_stream_read_bytes_async(body.get(), kChunkBytes, G_PRIORITY_DEFAULT, cancellable.get(),
                                  on_read, this);
}

void ExportSave::Job::on_read(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  GBytes* bytes = g_input_stream_read_bytes_finish(G_INPUT_STREAM(source), result, &error);
  if (bytes == nullptr) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;  // the host is going away; its job with it
    }
    auto* job = static_cast<Job*>(data);
    if (job->cancelled) {
      g_error_free(error);
      job->abandon();
      return;
    }
    job->fail(error_text(error, std::string(kExportFailed)));
    return;
  }
  auto* job = static_cast<Job*>(data);
  if (job->cancelled) {
    g_bytes_unref(bytes);
    job->abandon();
    return;
  }
  if (g_bytes_get_size(bytes) == 0) {
    g_bytes_unref(bytes);
    job->complete();
    return;
  }
  job->received += g_bytes_get_size(bytes);
  job->block.reset(bytes);
  job->write_block();
}

void ExportSave::Job::write_block() {
  // The stream holds its own reference while it writes: the job may be gone by the time a
  // write cancelled by the host's exit returns.
  g_output_stream_write_bytes_async(out.get(), block.get(), G_PRIORITY_DEFAULT, cancellable.get(),
                                    on_written, this);
}

void ExportSave::Job::on_written(GObject* source, GAsyncResult* result, gpointer data) {
  GError* error = nullptr;
  const gssize written =
      g_output_stream_write_bytes_finish(G_OUTPUT_STREAM(source), result, &error);
  if (written < 0) {
    if (g_error_matches(error, G_IO_ERROR, G_IO_ERROR_CANCELLED)) {
      g_error_free(error);
      return;
    }
    auto* job = static_cast<Job*>(data);
    if (job->cancelled) {
      g_error_free(error);
      job->abandon();
      return;
    }
    job->fail(error_text(error, "could not write the export file"));
    return;
  }
  auto* job = static_cast<Job*>(data);
  if (job->cancelled) {
    job->abandon();
    return;
  }
  // A write may take only part of a block (a disk filling up): the rest follows, and fails
  // there if it must, rather than the archive being saved short and reported as saved.
  const gsize size = g_bytes_get_size(job->block.get());
  if (static_cast<gsize>(written) < size) {
    job->block.reset(g_bytes_new_from_bytes(job->block.get(), written, size - written));
    job->write_block();
    return;
  }
  job->block.reset();
  if (job->received - job->reported >= kProgressStep) {
    job->reported = job->received;
    job->owner->progress_(export_progress_payload(job->received, job->total));
  }
  job->read_next();
}

void ExportSave::Job::complete() {
  GError* error = nullptr;
  if (g_output_stream_close(out.get(), cancellable.get(), &error) == FALSE ||
      g_file_move(partial.get(), target.get(), G_FILE_COPY_OVERWRITE, cancellable.get(), nullptr,
                  nullptr, &error) == FALSE) {
    fail(error_text(error, "could not save the export file"));
    return;
  }
  partial.reset();
  owner->progress_(export_progress_payload(received, total));
  owner->finish({.ok = true, .value = nlohmann::json({{"bytes", received}}).dump()});
}

void ExportSave::Job::cancel() {
  // The save dialog has its own Cancel; only a running transfer is ended from the page.
  if (!transferring || cancelled) return;
  cancelled = true;
  if (chunked) {
    // A piece being written ends the job once written; between pieces it ends now.
    if (!owner->chunks_.is_writing()) abandon();
    return;
  }
  // Ends a transfer still waiting for its head (whose reply then abandons the job at once) or
  // the body stream under a read in flight; nothing of the job is touched after this.
  owner->http_.cancel(http_id);
}

void ExportSave::Job::abandon() {
  if (out) g_output_stream_close(out.get(), nullptr, nullptr);
  if (partial) g_file_delete(partial.get(), nullptr, nullptr);
  owner->finish(reply_null());
}

void ExportSave::Job::fail(const std::string& message) {
  if (out) g_output_stream_close(out.get(), nullptr, nullptr);
  // The partial file goes: a failed export leaves nothing that looks like an archive.
  if (partial) g_file_delete(partial.get(), nullptr, nullptr);
  owner->finish(reply_error(message));
}

}  // namespace korvo::gtk
