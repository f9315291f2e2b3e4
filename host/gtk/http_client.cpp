/*
 * Runs the page's HTTP requests on one worker thread that drives a curl multi handle, while every
 * public method runs on the user-interface thread. `open` only stores a request under a new id.
 * `send` records the reply and a body buffer in `PendingSends`, then queues a command that makes
 * the worker build the easy handle. The worker parses header lines, marks the final head and posts
 * it back once; a small body that completed in the same round can go along with it. Other body
 * bytes flow into the buffer, which the page reads through `answer_body`. Cancelling answers the
 * reply at once and queues a `drop` for the worker.
 */
#include "gtk/http_client.h"

#include <curl/curl.h>
#include <libsoup/soup.h>
#include <openssl/ssl.h>
#include <openssl/x509.h>

#include <array>
#include <condition_variable>
#include <deque>
#include <functional>
#include <mutex>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

#include "core/app_config.h"
#include "gtk/body_stream.h"
#include "gtk/gobject_ptr.h"
#include "gtk/main_loop.h"

namespace korvo::gtk {

namespace {

// Serves both as the error answered to a cancelled reply and as the failure that ends a body
// reader, whether the page cancelled or the worker shut down.
constexpr std::string_view kCancelled = "Request cancelled";
// A body up to this size that is complete when its head is due goes with the head.
constexpr std::size_t kInlineBodyLimit = std::size_t{64} << 10U;

// Spaces and tabs go from both ends, and CR and LF only from the end, so "Name: value\r\n" becomes
// "Name: value" and the bare "\r\n" ending a head becomes empty, which is how `on_header` finds
// the end of a head.
std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t' || text.back() == '\r' ||
                           text.back() == '\n')) {
    text.remove_suffix(1);
  }
  return text;
}

}  // namespace

// Replies still owed to pages, owned by the user-interface thread. Results posted by the
// worker hold it weakly, so a result that arrives after the client is gone is dropped.
struct PendingSends {
  // Keyed by request id; an entry exists from `send` until its answer, so a late answer for an id
  // already answered or cancelled finds nothing.
  std::map<std::uint64_t, ReplyFn> replies;
  // Buffers whose body the page has not yet taken as a stream; a body that went inline with its
  // head is erased here so it cannot be read twice.
  std::map<std::uint64_t, std::shared_ptr<BodyBuffer>> bodies;

  void answer(std::uint64_t id, const Reply& reply) {
    const auto found = replies.find(id);
    if (found == replies.end()) return;
    // The reply is moved out and erased before it runs, so it runs at most once even if it calls
    // back into the client.
    const ReplyFn fn = std::move(found->second);
    replies.erase(found);
    fn(reply);
  }
};

// After construction, only `enqueue` and the destructor are called from other threads; everything
// else runs inside `loop` on the worker thread.
struct HttpClient::Worker {
  struct Transfer {
    std::uint64_t id = 0;
    CURL* easy = nullptr;
    curl_slist* headers = nullptr;
    HttpRequest request;
    HttpHead head;
    bool head_ready = false;  // the response's head is complete, waiting to be answered
    // Set once; after it, further header lines are trailers, and `finish_done` does not answer the
    // reply again.
    bool head_sent = false;
    std::shared_ptr<BodyBuffer> body;
    // libcurl writes its failure text here; zero-initialised, so an empty first byte means it left
    // no text.
    std::array<char, CURL_ERROR_SIZE> error{};
    Worker* worker = nullptr;
  };

  std::string ca_file;
  std::shared_ptr<PendingSends> pending = std::make_shared<PendingSends>();
  CURLM* multi = curl_multi_init();
  std::mutex mutex;  // guards `commands` and `stopping`
  std::vector<std::function<void()>> commands;
  bool stopping = false;
  std::map<std::uint64_t, std::unique_ptr<Transfer>> transfers;  // worker thread only
  std::thread thread;

  explicit Worker(std::string ca) : ca_file(std::move(ca)) {
    // Started last in the constructor, once `multi`, the mutex and `ca_file` are ready for `loop`.
    thread = std::thread([this] { loop(); });
  }

  ~Worker() {
    {
      const std::lock_guard lock(mutex);
      stopping = true;
    }
    curl_multi_wakeup(multi);
    // `transfers` belongs to the worker thread, so it is touched here only after the join.
    thread.join();
    // Readers still waiting for a body must not wait for a worker that is gone.
    for (auto& [id, transfer] : transfers) {
      transfer->body->finish(std::string(kCancelled));
      remove(*transfer);
    }
    curl_multi_cleanup(multi);
  }

  Worker(const Worker&) = delete;
  Worker& operator=(const Worker&) = delete;

  // Runs `command` on the worker thread.
  void enqueue(std::function<void()> command) {
    {
      const std::lock_guard lock(mutex);
      commands.push_back(std::move(command));
    }
    // Cuts short the poll in `loop`, which would otherwise wait up to 1000 ms before running the
    // command.
    curl_multi_wakeup(multi);
  }

  // Each round runs queued commands, resumes paused transfers whose readers made room, drives the
  // transfers, and answers finished ones. Only then does it send heads marked during the round, so
  // a transfer that also completed gets its small body inline rather than a head alone.
  void loop() {
    for (;;) {
      std::vector<std::function<void()>> due;
      {
        const std::lock_guard lock(mutex);
        // Commands still queued when stopping is set are never run.
        if (stopping) return;
        // Swapping lets commands run without the lock; a command queued meanwhile waits for the
        // next round.
        due.swap(commands);
      }
      for (auto& command : due) command();
      resume_drained();
      int running = 0;
      curl_multi_perform(multi, &running);
      finish_done();
      send_ready_heads();
      curl_multi_poll(multi, nullptr, 0, 1000, nullptr);
    }
  }

  void start(std::uint64_t id, HttpRequest request, std::shared_ptr<BodyBuffer> body) {
    auto transfer = std::make_unique<Transfer>();
    transfer->id = id;
    transfer->request = std::move(request);
    transfer->body = std::move(body);
    transfer->worker = this;
    // When the reader makes room, the buffer can wake the loop so `resume_drained` unpauses the
    // transfer without waiting out the poll.
    transfer->body->set_wake([this] { curl_multi_wakeup(multi); });
    CURL* easy = curl_easy_init();
    transfer->easy = easy;
    // Points into the transfer's own request, which lives until `remove`; the `POSTFIELDS` pointer
    // below is not copied by libcurl and relies on that.
    const HttpRequest& r = transfer->request;
    const std::string url = r.url.href();
    curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
    // The scope again, in libcurl's own terms, for redirects as well.
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    // Keeps libcurl from using signals, which a threaded program needs.
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_CUSTOMREQUEST, r.method.c_str());
    // A custom "HEAD" method alone would leave libcurl waiting for a body that never comes.
    if (r.method == "HEAD") curl_easy_setopt(easy, CURLOPT_NOBODY, 1L);
    if (r.body) {
      // With an explicit size, a body containing zero bytes is sent whole rather than cut at the
      // first one.
      curl_easy_setopt(easy, CURLOPT_POSTFIELDSIZE_LARGE, static_cast<curl_off_t>(r.body->size()));
      curl_easy_setopt(easy, CURLOPT_POSTFIELDS, r.body->data());
    }
    bool has_type = false;
    for (const auto& [name, value] : r.headers) {
      has_type = has_type || g_ascii_strcasecmp(name.c_str(), "content-type") == 0;
      // libcurl drops a "Name:" line; "Name;" is how it sends a header with an empty value.
      std::string line = name;
      line += value.empty() ? ";" : ": ";
      line += value;
      transfer->headers = curl_slist_append(transfer->headers, line.c_str());
    }
    // Only what the page asked for: no form content type, no 100-continue round trip.
    if (!has_type) transfer->headers = curl_slist_append(transfer->headers, "Content-Type:");
    transfer->headers = curl_slist_append(transfer->headers, "Expect:");
    curl_easy_setopt(easy, CURLOPT_HTTPHEADER, transfer->headers);
    std::string agent(kIdentity.product_name);
    agent += '/';
    agent += kIdentity.version;
    curl_easy_setopt(easy, CURLOPT_USERAGENT, agent.c_str());
    // A limit of 0 turns following off; with a limit of 3, libcurl follows up to three redirects.
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, r.max_redirections > 0 ? 1L : 0L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, static_cast<long>(r.max_redirections));
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, on_header);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, on_write);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, transfer.get());
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, transfer->error.data());
    // Lets `finish_done` find the Transfer from the bare handle that the multi handle reports.
    curl_easy_setopt(easy, CURLOPT_PRIVATE, transfer.get());
    // With no local CA file, only the system's store is used.
    if (!ca_file.empty()) {
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_FUNCTION, add_local_ca);
      curl_easy_setopt(easy, CURLOPT_SSL_CTX_DATA, this);
    }
    curl_multi_add_handle(multi, easy);
    // The Transfer's address, handed to the callbacks above, stays fixed once the object is owned
    // by the map.
    transfers.emplace(id, std::move(transfer));
  }

  // The local CA is trusted in addition to the system's; verification itself stays on.
  static CURLcode add_local_ca(CURL* /*easy*/, void* ssl_ctx, void* self) {
    const auto* worker = static_cast<Worker*>(self);
    X509_STORE* store = SSL_CTX_get_cert_store(static_cast<SSL_CTX*>(ssl_ctx));
    // A CA file that fails to load fails this connection with `CURLE_SSL_CACERT_BADFILE`, rather
    // than going on with the system store alone.
    return X509_STORE_load_file(store, worker->ca_file.c_str()) == 1 ? CURLE_OK
                                                                     : CURLE_SSL_CACERT_BADFILE;
  }

  // Called once per header line, including the status lines and headers of interim responses and
  // of redirects libcurl follows.
  static size_t on_header(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    const std::string_view line = trim(std::string_view(data, length));
    if (t.head_sent) return length;  // trailers
    if (line.starts_with("HTTP/")) {
      // A new response (after an interim one or a followed redirect) starts over.
      t.head.headers.clear();
      // The reason phrase starts after the second space: in "HTTP/1.1 404 Not Found" it is "Not
      // Found". "HTTP/2 200" has no second space, so the text is empty.
      const auto code_end = line.find(' ', line.find(' ') + 1);
      t.head.status_text =
          code_end == std::string_view::npos ? "" : std::string(trim(line.substr(code_end)));
      return length;
    }
    // A non-empty line without a colon is dropped.
    if (!line.empty()) {
      const auto colon = line.find(':');
      if (colon != std::string_view::npos) {
        t.head.headers.emplace_back(std::string(trim(line.substr(0, colon))),
                                    std::string(trim(line.substr(colon + 1))));
      }
      return length;
    }
    // An empty line ends a head; only a final head that will not be followed gets answered.
    long code = 0;
    curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
    // Interim 1xx heads are skipped because a final head follows them; 101 is final.
    if (code >= 100 && code < 200 && code != 101) return length;
    if (will_follow(t, code)) return length;
    mark_head(t, code);
    return length;
  }

  // True only for a 3xx with a Location header while redirects remain: with a limit of 2 and 2
  // already followed, the third 3xx is answered as the final head.
  static bool will_follow(const Transfer& t, long code) {
    if (t.request.max_redirections == 0 || code < 300 || code >= 400) return false;
    const bool has_location =
        std::any_of(t.head.headers.begin(), t.head.headers.end(), [](const auto& header) {
          return g_ascii_strcasecmp(header.first.c_str(), "location") == 0;
        });
    long followed = 0;
    curl_easy_getinfo(t.easy, CURLINFO_REDIRECT_COUNT, &followed);
    return has_location && followed < static_cast<long>(t.request.max_redirections);
  }

  // The head is answered after this round of the transfer: a small body that arrives with it
  // (the common case of an API answer) can then go along.
  static void mark_head(Transfer& t, long code) {
    t.head_ready = true;
    t.head.status = static_cast<int>(code);
    const char* effective = nullptr;
    curl_easy_getinfo(t.easy, CURLINFO_EFFECTIVE_URL, &effective);
    // The URL after any followed redirects, or the requested one if libcurl has none.
    t.head.url = effective != nullptr ? effective : t.request.url.href();
    t.head.body_id = t.id;
  }

  void send_head(Transfer& t, std::optional<std::string> body = std::nullopt) {
    t.head_sent = true;
    const bool inline_body = body.has_value();
    HttpHead head = t.head;
    head.body = std::move(body);
    // `inline_body` drops the buffer entry, so the page cannot also stream a body that came with
    // the head.
    post_to_ui([weak = std::weak_ptr(pending), id = t.id, head = std::move(head), inline_body] {
      if (auto sends = weak.lock()) {
        if (inline_body) sends->bodies.erase(id);
        sends->answer(id, reply_http_head(head));
      }
    });
  }

  void send_ready_heads() {
    for (auto& [id, transfer] : transfers) {
      if (transfer->head_ready && !transfer->head_sent) send_head(*transfer);
    }
  }

  // If the body starts before a head was marked, the current status code marks it here, so the
  // head is still answered.
  static size_t on_write(char* data, size_t size, size_t count, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    const size_t length = size * count;
    if (!t.head_ready) {
      long code = 0;
      curl_easy_getinfo(t.easy, CURLINFO_RESPONSE_CODE, &code);
      mark_head(t, code);
    }
    // Nobody reads fast enough: hold the transfer until the reader has made room.
    switch (t.body->push(std::string_view(data, length))) {
      case BodyBuffer::Push::kTaken:
        return length;
      case BodyBuffer::Push::kFull:
        return CURL_WRITEFUNC_PAUSE;
      case BodyBuffer::Push::kUnwanted:
        break;
    }
    // Returning fewer bytes than given makes libcurl end the transfer with a write error; this
    // happens when the buffer reports the body is unwanted.
    return 0;  // ends the transfer
  }

  void resume_drained() {
    for (auto& [id, transfer] : transfers) {
      // A paused transfer resumes only when the buffer reports that the reader made room.
      if (transfer->body->take_resume()) curl_easy_pause(transfer->easy, CURLPAUSE_CONT);
    }
  }

  // For each finished transfer, exactly one of three answers goes out if its head was never sent:
  // the head with the body when it succeeded, the head alone after a failure, or the failure text
  // when no head ever came.
  void finish_done() {
    int left = 0;
    while (CURLMsg* message = curl_multi_info_read(multi, &left)) {
      if (message->msg != CURLMSG_DONE) continue;
      char* data = nullptr;
      curl_easy_getinfo(message->easy_handle, CURLINFO_PRIVATE, &data);
      auto* done = reinterpret_cast<Transfer*>(data);
      const CURLcode result = message->data.result;
      std::string failure;
      if (result != CURLE_OK) {
        failure = done->error[0] != '\0' ? done->error.data() : curl_easy_strerror(result);
      }
      if (failure.empty() && done->head_ready && !done->head_sent) {
        // `take_all` is given `kInlineBodyLimit`, which is 64 << 10 = 65536 bytes, and its result
        // goes with the head; when it yields nothing, the head goes alone and the body stays for
        // the page to stream.
        send_head(*done, done->body->take_all(kInlineBodyLimit));
      } else if (!done->head_sent && done->head_ready) {
        send_head(*done);
      } else if (!done->head_sent) {
        post_to_ui([weak = std::weak_ptr(pending), id = done->id, failure] {
          if (auto sends = weak.lock()) {
            sends->answer(id, reply_error(failure.empty() ? "empty response" : failure));
          }
        });
      }
      // An empty failure ends the reader normally; otherwise the reader ends with that text.
      done->body->finish(failure);
      const std::uint64_t id = done->id;
      // `remove` runs before the erase because it still needs the Transfer.
      remove(*done);
      transfers.erase(id);
    }
  }

  // Reached through `cancel_body`; an id that already finished or was never started is not in
  // `transfers`, so nothing happens.
  void drop(std::uint64_t id) {
    const auto found = transfers.find(id);
    if (found == transfers.end()) return;
    found->second->body->finish(std::string(kCancelled));
    remove(*found->second);
    transfers.erase(found);
  }

  void remove(Transfer& t) {
    curl_multi_remove_handle(multi, t.easy);
    curl_easy_cleanup(t.easy);
    curl_slist_free_all(t.headers);
    // Clearing the wake means a reader draining its buffer later does not wake the loop for a
    // handle that is gone.
    t.body->set_wake(nullptr);
    t.easy = nullptr;
    t.headers = nullptr;
  }
};

HttpClient::HttpClient(std::string ca_file) {
  // Global setup runs before the worker thread first calls libcurl; the destructor resets the
  // worker (and joins its thread) before the global cleanup.
  curl_global_init(CURL_GLOBAL_DEFAULT);
  worker_ = std::make_unique<Worker>(std::move(ca_file));
}

HttpClient::~HttpClient() {
  worker_.reset();
  curl_global_cleanup();
}

std::uint64_t HttpClient::open(HttpRequest request) {
  // Ids start at 1 and only grow; the same id names the request, its reply and its body.
  const std::uint64_t id = next_id_++;
  opened_.emplace(id, std::move(request));
  return id;
}

void HttpClient::send(std::uint64_t id, ReplyFn reply) {
  const auto found = opened_.find(id);
  // Never opened, already sent, or cancelled before sending.
  if (found == opened_.end()) {
    reply(reply_error("unknown request"));
    return;
  }
  auto body = std::make_shared<BodyBuffer>();
  // Registered before the worker can start, so the result it posts finds its reply and buffer.
  worker_->pending->replies.emplace(id, std::move(reply));
  worker_->pending->bodies.emplace(id, body);
  worker_->enqueue([worker = worker_.get(), id, request = std::move(found->second),
                    body]() mutable { worker->start(id, std::move(request), std::move(body)); });
  opened_.erase(found);
}

void HttpClient::cancel(std::uint64_t id) {
  // Handles both a request still unsent and one under way; for an unsent request, the `drop`
  // queued by `cancel_body` finds nothing.
  opened_.erase(id);
  // The reply gets the cancellation at once; any result the worker posts later finds no reply
  // left.
  worker_->pending->answer(id, reply_error(std::string(kCancelled)));
  cancel_body(id);
}

// Ends a reader waiting on the body, and queues the worker to stop the transfer; it can also be
// used on its own to give up a body after its head was answered.
void HttpClient::cancel_body(std::uint64_t id) {
  auto& bodies = worker_->pending->bodies;
  if (const auto found = bodies.find(id); found != bodies.end()) {
    found->second->finish(std::string(kCancelled));
    bodies.erase(found);
  }
  worker_->enqueue([worker = worker_.get(), id] { worker->drop(id); });
}

GInputStream* HttpClient::take_body_stream(std::uint64_t id) {
  auto& bodies = worker_->pending->bodies;
  const auto found = bodies.find(id);
  if (found == bodies.end()) return nullptr;
  GInputStream* stream = body_stream_new(found->second);
  // Erased as it is handed out, so each body can be taken once.
  bodies.erase(found);
  return stream;
}

}  // namespace korvo::gtk

namespace korvo::gtk {

bool HttpClient::answer_body(WebKitURISchemeRequest* request, bool from_host_page) {
  const char* raw_path = webkit_uri_scheme_request_get_path(request);
  const std::string_view path = raw_path != nullptr ? raw_path : "";
  if (!path.starts_with(kHttpBodyPath)) return false;
  const std::string id_text(path.substr(kHttpBodyPath.size()));
  char* end = nullptr;
  // The id must be a non-empty run of decimal digits: "12" gives 12, while "12x" stops at 'x' and
  // is refused.
  const std::uint64_t id = g_ascii_strtoull(id_text.c_str(), &end, 10);
  const GObjectPtr<GInputStream> stream(
      from_host_page && end != nullptr && *end == '\0' && !id_text.empty() ? take_body_stream(id)
                                                                           : nullptr);
  // Every refusal fails with not-found and still returns true, since the path belongs to this
  // client.
  if (!stream) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, "no such response body");
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
    return true;
  }
  const GObjectPtr<WebKitURISchemeResponse> response(
      webkit_uri_scheme_response_new(stream.get(), -1));
  webkit_uri_scheme_response_set_status(response.get(), 200, nullptr);
  // The page's fetch on its own CORS-enabled scheme is treated as a cross-origin request.
  const std::string origin(kOrigin);
  SoupMessageHeaders* headers = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
  soup_message_headers_append(headers, "Content-Type", "application/octet-stream");
  soup_message_headers_append(headers, "Cache-Control", "no-store");
  soup_message_headers_append(headers, "Access-Control-Allow-Origin", origin.c_str());
  webkit_uri_scheme_response_set_http_headers(response.get(), headers);  // takes the headers
  webkit_uri_scheme_request_finish_with_response(request, response.get());
  return true;
}

}  // namespace korvo::gtk
