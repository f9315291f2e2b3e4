// A response body on its way from the transfer (the HTTP worker thread) to the page (a
// GInputStream that the private scheme hands to WebKit). The buffer is bounded: a full buffer
// pauses the transfer, and draining it below half wakes the worker to resume. WebKit reads the
// stream 8 KiB at a time, so its asynchronous reads are answered on the user-interface thread
// from the buffer, without a trip through GIO's thread pool for each one.
#pragma once

#include <gio/gio.h>

#include <condition_variable>
#include <cstddef>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <string_view>

namespace korvo::gtk {

class BodyBuffer {
 public:
  static constexpr std::size_t kCapacity = std::size_t{4} << 20U;

  enum class Push { kTaken, kFull, kUnwanted };
  // Worker side. kFull (nothing taken): the transfer pauses. kUnwanted: the body was cancelled
  // or its reader went away, so the transfer ends.
  Push push(std::string_view bytes);
  // The end of the body: `failure` empty for a complete body. Only the first end counts.
  void finish(const std::string& failure);
  // Worker side, once the transfer is complete and before its head is answered (so before any
  // reader): the whole body, taken out, when it is no more than `limit` bytes.
  std::optional<std::string> take_all(std::size_t limit);
  // Whether the reader made room since the transfer paused (and forget it).
  bool take_resume();
  // `wake` is called (from the reader's thread) when a paused transfer may go on; an empty
  // one when the transfer's worker is gone.
  void set_wake(std::function<void()> wake);

  struct Taken {
    std::size_t bytes = 0;  // 0 at the end
    std::optional<std::string> failure;
  };
  // Reader side: waits for bytes; 0 at the end; the failure's text when it failed or
  // `cancellable` was cancelled.
  std::size_t read(char* into, std::size_t count, GCancellable* cancellable,
                   std::optional<std::string>& failure);
  // Reader side, never waiting: what there is, or nothing yet, in which case `ready` is called
  // once (from any thread) when there may be more, or when the reader is interrupted.
  std::optional<Taken> try_read(char* into, std::size_t count, std::function<void()> ready);
  void interrupt();

 private:
  std::mutex mutex_;
  std::condition_variable changed_;
  std::deque<std::string> chunks_;
  std::size_t offset_ = 0;  // into the first chunk
  std::size_t buffered_ = 0;
  bool paused_ = false;
  bool resume_ = false;
  bool finished_ = false;
  std::string failure_;
  std::function<void()> wake_;
  std::function<void()> ready_;

  // Under the lock. Copies what is buffered; returns the worker's wake-up when the copy made
  // room for a paused transfer.
  std::function<void()> copy_out(char* into, std::size_t count, std::size_t& copied);
  // Out of the lock: the reader's one-shot call, if it is waiting.
  void notify_reader(std::unique_lock<std::mutex>& lock);
};

// A new stream reading `body` (full reference, for WebKit to take).
GInputStream* body_stream_new(std::shared_ptr<BodyBuffer> body);

}  // namespace korvo::gtk
