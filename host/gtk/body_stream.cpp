#include "gtk/body_stream.h"

#include <algorithm>
#include <utility>

namespace korvo::gtk {

BodyBuffer::Push BodyBuffer::push(std::string_view bytes) {
  {
    const std::lock_guard lock(mutex_);
    if (finished_) return Push::kUnwanted;
    if (buffered_ >= kCapacity) {
      paused_ = true;
      return Push::kFull;
    }
    chunks_.emplace_back(bytes);
    buffered_ += bytes.size();
  }
  changed_.notify_all();
  return Push::kTaken;
}

void BodyBuffer::finish(const std::string& failure) {
  {
    const std::lock_guard lock(mutex_);
    if (finished_) return;
    finished_ = true;
    failure_ = failure;
    if (!failure.empty()) {
      chunks_.clear();
      buffered_ = 0;
    }
  }
  changed_.notify_all();
}

bool BodyBuffer::take_resume() {
  const std::lock_guard lock(mutex_);
  return std::exchange(resume_, false);
}

void BodyBuffer::interrupt() { changed_.notify_all(); }

void BodyBuffer::set_wake(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

std::size_t BodyBuffer::read(char* into, std::size_t count, GCancellable* cancellable,
                             std::optional<std::string>& failure) {
  std::function<void()> wake;
  std::size_t copied = 0;
  {
    std::unique_lock lock(mutex_);
    changed_.wait(lock, [&] {
      return !chunks_.empty() || finished_ || g_cancellable_is_cancelled(cancellable) != FALSE;
    });
    if (!chunks_.empty()) {
      while (copied < count && !chunks_.empty()) {
        const std::string& chunk = chunks_.front();
        const std::size_t n = std::min(count - copied, chunk.size() - offset_);
        std::copy_n(chunk.data() + offset_, n, into + copied);
        copied += n;
        offset_ += n;
        if (offset_ == chunk.size()) {
          chunks_.pop_front();
          offset_ = 0;
        }
      }
      buffered_ -= copied;
      if (paused_ && buffered_ < kCapacity / 2) {
        paused_ = false;
        resume_ = true;
        wake = wake_;
      }
    } else if (g_cancellable_is_cancelled(cancellable) != FALSE) {
      failure = "Request cancelled";
    } else if (!failure_.empty()) {
      failure = failure_;
    }
  }
  if (wake) wake();
  return copied;
}

}  // namespace korvo::gtk

// WebKit reads the stream from GIO's thread pool (the default asynchronous read of a stream
// that cannot poll), so a blocking read_fn never holds up the user-interface thread.
struct KorvoBodyStream {
  GInputStream parent;
  std::shared_ptr<korvo::gtk::BodyBuffer>* body;
};

struct KorvoBodyStreamClass {
  GInputStreamClass parent_class;
};

G_DEFINE_TYPE(KorvoBodyStream, korvo_body_stream, G_TYPE_INPUT_STREAM)

namespace {

KorvoBodyStream* as_body_stream(GInputStream* stream) {
  return G_TYPE_CHECK_INSTANCE_CAST(stream, korvo_body_stream_get_type(), KorvoBodyStream);
}

gssize body_stream_read(GInputStream* stream, void* buffer, gsize count, GCancellable* cancellable,
                        GError** error) {
  auto& body = **as_body_stream(stream)->body;
  const gulong handler =
      cancellable == nullptr
          ? 0
          : g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
                                    static_cast<korvo::gtk::BodyBuffer*>(data)->interrupt();
                                  }),
                                  &body, nullptr);
  std::optional<std::string> failure;
  const std::size_t copied = body.read(static_cast<char*>(buffer), count, cancellable, failure);
  if (handler != 0) g_cancellable_disconnect(cancellable, handler);
  if (failure) {
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, failure->c_str());
    return -1;
  }
  return static_cast<gssize>(copied);
}

gboolean body_stream_close(GInputStream* stream, GCancellable* /*cancellable*/,
                           GError** /*error*/) {
  // A reader that stops early (the page cancelled its reader) ends the transfer's use for it.
  (*as_body_stream(stream)->body)->finish("Request cancelled");
  return TRUE;
}

void body_stream_finalize(GObject* object) {
  const std::unique_ptr<std::shared_ptr<korvo::gtk::BodyBuffer>> owned(
      as_body_stream(G_INPUT_STREAM(object))->body);
  G_OBJECT_CLASS(korvo_body_stream_parent_class)->finalize(object);
}

}  // namespace

static void korvo_body_stream_class_init(KorvoBodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = body_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = body_stream_read;
  G_INPUT_STREAM_CLASS(klass)->close_fn = body_stream_close;
}

static void korvo_body_stream_init(KorvoBodyStream* stream) { stream->body = nullptr; }

namespace korvo::gtk {

GInputStream* body_stream_new(std::shared_ptr<BodyBuffer> body) {
  auto* stream =
      as_body_stream(G_INPUT_STREAM(g_object_new(korvo_body_stream_get_type(), nullptr)));
  stream->body = std::make_unique<std::shared_ptr<BodyBuffer>>(std::move(body)).release();
  return G_INPUT_STREAM(stream);
}

}  // namespace korvo::gtk
