/*
 * Carries a response body from a worker thread that pushes bytes to a reader that drains them
 * through a GInputStream subclass, with a mutex-guarded BodyBuffer between them. When the buffer
 * reaches capacity, push refuses bytes and marks the transfer paused. A copy that drains it below
 * half capacity sets resume_ and hands back the worker's wake function, which is called outside
 * the lock. Synchronous reads block on the condition variable, while asynchronous reads use
 * try_read, whose one-shot ready callback is fired by push, finish or interrupt and reschedules
 * attempt_read on the task's own context. Cancellables are wired to interrupt so that a waiting
 * reader wakes up.
 */
#include "gtk/body_stream.h"

#include <algorithm>
#include <utility>

#include "gtk/gobject_ptr.h"

namespace korvo::gtk {

// Capacity is checked before the bytes are added, so one push may overshoot it: with 1 byte of
// room, a 64 KiB chunk is still taken and only the next push gets kFull. kFull takes nothing and
// sets paused_, which copy_out later checks before waking the worker.
BodyBuffer::Push BodyBuffer::push(std::string_view bytes) {
  std::unique_lock lock(mutex_);
  if (finished_) return Push::kUnwanted;
  if (buffered_ >= kCapacity) {
    paused_ = true;
    return Push::kFull;
  }
  chunks_.emplace_back(bytes);
  buffered_ += bytes.size();
  notify_reader(lock);
  return Push::kTaken;
}

// A failure drops whatever is buffered, so the reader sees the failure at once. A complete end
// keeps the chunks, so the reader drains them before getting 0.
void BodyBuffer::finish(const std::string& failure) {
  std::unique_lock lock(mutex_);
  if (finished_) return;
  finished_ = true;
  failure_ = failure;
  if (!failure.empty()) {
    chunks_.clear();
    buffered_ = 0;
  }
  notify_reader(lock);
}

void BodyBuffer::notify_reader(std::unique_lock<std::mutex>& lock) {
  // The exchange makes ready_ fire at most once. Unlocking before the calls lets the callback
  // re-enter the buffer through try_read without deadlocking on mutex_.
  auto ready = std::exchange(ready_, nullptr);
  lock.unlock();
  changed_.notify_all();
  if (ready) ready();
}

std::optional<std::string> BodyBuffer::take_all(std::size_t limit) {
  const std::lock_guard lock(mutex_);
  // When the body is over the limit, nothing is taken and the buffer is left as it was.
  if (buffered_ > limit) return std::nullopt;
  std::string all;
  all.reserve(buffered_);
  for (const std::string& chunk : chunks_) all += chunk;
  chunks_.clear();
  buffered_ = 0;
  return all;
}

bool BodyBuffer::take_resume() {
  const std::lock_guard lock(mutex_);
  return std::exchange(resume_, false);
}

// Changes no state. It only makes the blocking read recheck its predicate, which includes
// cancellation, and fires any pending ready callback.
void BodyBuffer::interrupt() {
  std::unique_lock lock(mutex_);
  notify_reader(lock);
}

void BodyBuffer::set_wake(std::function<void()> wake) {
  const std::lock_guard lock(mutex_);
  wake_ = std::move(wake);
}

// offset_ counts the bytes of the front chunk already consumed. Example: chunks of 10 and 5 bytes,
// offset 0, count 12: all 10 are copied and the chunk is popped, then 2 more are copied, leaving
// copied 12 and offset_ 2. Resuming only below half capacity (2 MiB) keeps the worker from being
// woken on every 8 KiB read.
std::function<void()> BodyBuffer::copy_out(char* into, std::size_t count, std::size_t& copied) {
  copied = 0;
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
    return wake_;
  }
  return nullptr;
}

std::size_t BodyBuffer::read(char* into, std::size_t count, GCancellable* cancellable,
                             std::optional<std::string>& failure) {
  std::function<void()> wake;
  std::size_t copied = 0;
  {
    std::unique_lock lock(mutex_);
    // Woken by notify_reader on push, finish or interrupt. Interrupt is what lets a cancel end the
    // wait.
    changed_.wait(lock, [&] {
      return !chunks_.empty() || finished_ || g_cancellable_is_cancelled(cancellable) != FALSE;
    });
    // Buffered bytes win over an end or a cancel. Returning 0 with no failure means the body ended
    // complete.
    if (!chunks_.empty()) {
      wake = copy_out(into, count, copied);
    } else if (g_cancellable_is_cancelled(cancellable) != FALSE) {
      failure = "Request cancelled";
    } else if (!failure_.empty()) {
      failure = failure_;
    }
  }
  // The wake-up runs outside the lock, so the worker may push again at once.
  if (wake) wake();
  return copied;
}

std::optional<BodyBuffer::Taken> BodyBuffer::try_read(char* into, std::size_t count,
                                                      std::function<void()> ready) {
  std::function<void()> wake;
  Taken taken;
  {
    const std::lock_guard lock(mutex_);
    if (!chunks_.empty()) {
      wake = copy_out(into, count, taken.bytes);
    } else if (!finished_) {
      ready_ = std::move(ready);
      return std::nullopt;
    } else if (!failure_.empty()) {
      taken.failure = failure_;
    }
  }
  if (wake) wake();
  return taken;
}

}  // namespace korvo::gtk

// The synchronous read blocks until the transfer brings bytes; WebKit itself reads
// asynchronously, and those reads are answered on its own thread from the buffer.
struct KorvoBodyStream {
  GInputStream parent;
  // Boxed on the heap because the instance is plain C memory. It is null until body_stream_new,
  // owned by the stream and freed in finalize.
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
  // Handler id 0 stands for no cancellable, so nothing is disconnected later.
  const gulong handler =
      cancellable == nullptr
          ? 0
          : g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
                                    static_cast<korvo::gtk::BodyBuffer*>(data)->interrupt();
                                  }),
                                  &body, nullptr);
  std::optional<std::string> failure;
  const std::size_t copied = body.read(static_cast<char*>(buffer), count, cancellable, failure);
  // Disconnected before returning, so interrupt cannot be invoked for a read that has already
  // ended.
  if (handler != 0) g_cancellable_disconnect(cancellable, handler);
  if (failure) {
    // A transfer failure and a cancel both surface as G_IO_ERROR_FAILED, carrying the buffer's
    // text.
    g_set_error_literal(error, G_IO_ERROR, G_IO_ERROR_FAILED, failure->c_str());
    return -1;
  }
  return static_cast<gssize>(copied);
}

// One asynchronous read, answered on the main context that asked for it: at once from what is
// buffered, or when the transfer brings more, ends, or the read is cancelled.
struct PendingRead {
  korvo::gtk::GObjectPtr<GTask> task;
  // The caller's buffer, which must stay valid until the task returns.
  char* into = nullptr;
  std::size_t count = 0;
  gulong cancel_handler = 0;
};

void attempt_read(const std::shared_ptr<PendingRead>& pending);

// From any thread: tries again from an idle source of the reader's context, never from inside
// the call that brought the news (a cancel on the user-interface thread would re-enter WebKit).
void attempt_read_later(std::shared_ptr<PendingRead> pending) {
  GTask* task = pending->task.get();
  // The source gets the task's priority and is attached to the task's context, so the retry runs
  // on the thread that asked. The boxed shared_ptr keeps the read alive until the destroy notify
  // frees it.
  GSource* source = g_idle_source_new();
  g_source_set_priority(source, g_task_get_priority(task));
  g_source_set_callback(
      source,
      +[](gpointer data) -> gboolean {
        attempt_read(*static_cast<std::shared_ptr<PendingRead>*>(data));
        return G_SOURCE_REMOVE;
      },
      std::make_unique<std::shared_ptr<PendingRead>>(std::move(pending)).release(),
      +[](gpointer data) {
        std::unique_ptr<std::shared_ptr<PendingRead>>(
            static_cast<std::shared_ptr<PendingRead>*>(data));
      });
  g_source_attach(source, g_task_get_context(task));
  // The attached context now holds the source, so this reference can go.
  g_source_unref(source);
}

void attempt_read(const std::shared_ptr<PendingRead>& pending) {
  GTask* task = pending->task.get();
  auto& body = **as_body_stream(G_INPUT_STREAM(g_task_get_source_object(task)))->body;
  GCancellable* cancellable = g_task_get_cancellable(task);
  std::optional<korvo::gtk::BodyBuffer::Taken> taken;
  // A cancelled task skips the buffer entirely: taken stays empty and the branch below returns
  // G_IO_ERROR_CANCELLED.
  if (g_cancellable_is_cancelled(cancellable) == FALSE) {
    taken =
        body.try_read(pending->into, pending->count, [pending] { attempt_read_later(pending); });
    // Nothing yet: the cancel handler stays connected, and the stored ready callback (holding
    // pending) will retry.
    if (!taken) return;
  }
  if (pending->cancel_handler != 0) g_cancellable_disconnect(cancellable, pending->cancel_handler);
  pending->cancel_handler = 0;
  if (!taken) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_CANCELLED, "Request cancelled");
  } else if (taken->failure) {
    g_task_return_new_error(task, G_IO_ERROR, G_IO_ERROR_FAILED, "%s", taken->failure->c_str());
  } else {
    // 0 bytes marks the end of the body.
    g_task_return_int(task, static_cast<gssize>(taken->bytes));
  }
}

void body_stream_read_async(GInputStream* stream, void* buffer, gsize count, int io_priority,
                            GCancellable* cancellable, GAsyncReadyCallback callback,
                            gpointer user_data) {
  auto pending = std::make_shared<PendingRead>();
  pending->task.reset(g_task_new(stream, cancellable, callback, user_data));
  g_task_set_priority(pending->task.get(), io_priority);
  pending->into = static_cast<char*>(buffer);
  pending->count = count;
  if (cancellable != nullptr) {
    // A cancel wakes the waiting read, which then ends with it.
    pending->cancel_handler =
        g_cancellable_connect(cancellable, G_CALLBACK(+[](GCancellable*, gpointer data) {
                                static_cast<korvo::gtk::BodyBuffer*>(data)->interrupt();
                              }),
                              as_body_stream(stream)->body->get(), nullptr);
  }
  // The first attempt is immediate and may complete the task at once from buffered bytes.
  attempt_read(pending);
}

gssize body_stream_read_finish(GInputStream* /*stream*/, GAsyncResult* result, GError** error) {
  return g_task_propagate_int(G_TASK(result), error);
}

gboolean body_stream_close(GInputStream* stream, GCancellable* /*cancellable*/,
                           GError** /*error*/) {
  // A reader that stops early (the page cancelled its reader) ends the transfer's use for it.
  (*as_body_stream(stream)->body)->finish("Request cancelled");
  return TRUE;
}

void body_stream_finalize(GObject* object) {
  // Deleting the box drops the stream's reference to the buffer before chaining up.
  const std::unique_ptr<std::shared_ptr<korvo::gtk::BodyBuffer>> owned(
      as_body_stream(G_INPUT_STREAM(object))->body);
  G_OBJECT_CLASS(korvo_body_stream_parent_class)->finalize(object);
}

}  // namespace

static void korvo_body_stream_class_init(KorvoBodyStreamClass* klass) {
  G_OBJECT_CLASS(klass)->finalize = body_stream_finalize;
  G_INPUT_STREAM_CLASS(klass)->read_fn = body_stream_read;
  G_INPUT_STREAM_CLASS(klass)->read_async = body_stream_read_async;
  G_INPUT_STREAM_CLASS(klass)->read_finish = body_stream_read_finish;
  G_INPUT_STREAM_CLASS(klass)->close_fn = body_stream_close;
}

static void korvo_body_stream_init(KorvoBodyStream* stream) { stream->body = nullptr; }

namespace korvo::gtk {

GInputStream* body_stream_new(std::shared_ptr<BodyBuffer> body) {
  auto* stream =
      as_body_stream(G_INPUT_STREAM(g_object_new(korvo_body_stream_get_type(), nullptr)));
  // The box takes the stream's share of the buffer. The caller gets the reference from
  // g_object_new.
  stream->body = std::make_unique<std::shared_ptr<BodyBuffer>>(std::move(body)).release();
  return G_INPUT_STREAM(stream);
}

}  // namespace korvo::gtk
