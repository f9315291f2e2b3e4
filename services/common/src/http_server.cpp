// Listener and session of the HTTPS server. One session per TLS connection reads requests
// one at a time: the head first, which the admission check answers with a refusal or the
// body limit (on the I/O thread, or on a worker when it would wait), then the body, into
// memory or a file. Handlers run on the worker pool; answers that must wait do so on a timer.
#include "korvo/http_server.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>
#include <utility>

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace korvo::http {
namespace {

// Covers the TLS handshake from the start of the session; when it expires, the handshake ends with
// a timeout, which fail does not log.
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);
// From the end of one answer (or the handshake) to the end of the next request's head: idle
// keep-alive connections and heads sent a byte at a time both end here.
constexpr auto kHeaderTimeout = std::chrono::seconds(15);
// A body gets this long plus one second for every kMinBodyRate bytes it may have.
constexpr auto kBodyTimeoutBase = std::chrono::seconds(30);
// Bytes of body allowed per second of deadline: a 1 MiB Content-Length gives 30 + 4 = 34 seconds.
constexpr std::uint64_t kMinBodyRate = 256ULL * 1024;
// Bounds each write, including the interim 100 Continue.
constexpr auto kWriteTimeout = std::chrono::seconds(60);
// Set again before each drain read, so it bounds the gap between reads rather than the whole
// drain.
constexpr auto kDrainTimeout = std::chrono::seconds(5);
// Bytes the head may take; a longer head is answered with 431.
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
// Once more than this many bytes have been drained, the connection is closed.
constexpr std::size_t kDrainLimit = 64ULL * 1024 * 1024;

// Peers that go away, time out or close without TLS close_notify are routine, not failures.
void fail(beast::error_code ec, const char* what) {
  if (ec == net::error::operation_aborted || ec == net::error::eof ||
      ec == net::error::connection_reset || ec == net::error::broken_pipe ||
      ec == ssl::error::stream_truncated || ec == beast::error::timeout ||
      ec == bhttp::error::end_of_stream) {
    return;
  }
  std::cerr << what << ": " << ec.message() << "\n";
}

bool is_http_error(beast::error_code ec) {
  // True for every error in Beast's HTTP category, that is, any parse failure of the request;
  // bad_method only serves to name the category.
  return &ec.category() == &bhttp::make_error_code(bhttp::error::bad_method).category();
}

template <typename Fields>
Request head_of(const bhttp::request_header<Fields>& message, const std::string& remote) {
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  const auto question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) {
    request.query = parse_query(std::string_view(request.target).substr(question + 1));
  }
  for (const auto& field : message) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.remote = remote;
  return request;
}

// A file in the temporary folder that is removed with this object.
class TempFile {
 public:
  // mkstemp creates the file under a unique name and its descriptor is closed at once, since the
  // body parser reopens the file by path. A failure throws, and on_admitted turns that into a 500.
  explicit TempFile(const std::filesystem::path& dir) {
    auto pattern = (dir / "korvo-body-XXXXXX").string();
    const int fd = ::mkstemp(pattern.data());
    if (fd < 0) throw std::runtime_error("cannot create a temporary file");
    ::close(fd);
    path_ = pattern;
  }
  // Not copyable, so only one object ever removes the file.
  TempFile(const TempFile&) = delete;
  TempFile& operator=(const TempFile&) = delete;
  ~TempFile() {
    std::error_code ec;
    // Removal errors are ignored so the destructor cannot throw.
    std::filesystem::remove(path_, ec);
  }
  [[nodiscard]] const std::filesystem::path& path() const { return path_; }

 private:
  std::filesystem::path path_;
};

// State that every listener and session of one serve call points to; the worker pools themselves
// are owned by serve.
struct Shared {
  Shared(ServerOptions options_, Handler handler_, net::thread_pool& workers_,
         net::thread_pool* heavy_)
      : options(std::move(options_)),
        handler(std::move(handler_)),
        workers(workers_),
        heavy(heavy_) {}

  ServerOptions options;
  Handler handler;
  net::thread_pool& workers;
  net::thread_pool* heavy;  // null: heavy handlers run on `workers`
  // Open sessions: raised in Session's constructor, lowered in its destructor, and read by
  // Listener to turn away connections once max_connections is reached.
  std::atomic<std::size_t> connections = 0;
};

// A thrown Error becomes its own response; any other std::exception is logged and becomes a 500.
Response call_handler(const Shared& shared, const Request& request) {
  try {
    return shared.handler(request);
  } catch (const Error& e) {
    return e.response();
  } catch (const std::exception& e) {
    std::cerr << request.method << " " << request.path << " failed: " << e.what() << "\n";
    return error(500, "Internal server error");
  }
}

// Set by the threads that run the io_context in serve and read through on_io_thread().
thread_local bool io_thread = false;

// Without an admit callback, every head is let in with the default body limit. WouldBlock is
// rethrown so on_header can judge the head again on a worker. Other failures become refusals, and
// a refusal closes the connection after the reply.
Admission admit(const Shared& shared, const Request& head) {
  if (!shared.options.admit) return Admission{std::nullopt, shared.options.body_limit, false};
  try {
    return shared.options.admit(head);
  } catch (const WouldBlock&) {
    throw;
  } catch (const Error& e) {
    return Admission{e.response(), 0, false};
  } catch (const std::exception& e) {
    std::cerr << head.method << " " << head.path << " failed: " << e.what() << "\n";
    return Admission{error(500, "Internal server error"), 0, false};
  }
}

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, ssl::context& ctx, std::shared_ptr<Shared> shared)
      : stream_(std::move(socket), ctx),
        delay_(stream_.get_executor()),
        shared_(std::move(shared)) {
    // Counted in the constructor and matched by the destructor, so the count holds however the
    // session ends.
    ++shared_->connections;
    beast::error_code ec;
    const auto endpoint = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
    // If the remote endpoint cannot be read, remote_ stays empty.
    if (!ec) remote_ = endpoint.address().to_string();
  }
  Session(const Session&) = delete;
  Session& operator=(const Session&) = delete;
  ~Session() { --shared_->connections; }

  void run() {
    // Moves onto the session's strand before the first operation starts.
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&Session::on_run, shared_from_this()));
  }

 private:
  using StringParser = bhttp::request_parser<bhttp::string_body>;
  using FileParser = bhttp::request_parser<bhttp::file_body>;

  void on_run() {
    beast::get_lowest_layer(stream_).expires_after(kHandshakeTimeout);
    stream_.async_handshake(ssl::stream_base::server,
                            beast::bind_front_handler(&Session::on_handshake, shared_from_this()));
  }

  void on_handshake(beast::error_code ec) {
    if (ec) return fail(ec, "handshake");
    read_header();
  }

  void read_header() {
    // A fresh parser for each request, since a Beast parser handles one message; the previous
    // request's file parser and temporary file are dropped here as well.
    parser_.emplace();
    file_parser_.reset();
    body_file_.reset();
    parser_->header_limit(kHeaderLimit);
    // The limit depends on the route, so it is set once the head is admitted.
    parser_->body_limit(boost::none);
    beast::get_lowest_layer(stream_).expires_after(kHeaderTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             beast::bind_front_handler(&Session::on_header, shared_from_this()));
  }

  void on_header(beast::error_code ec, std::size_t /*bytes*/) {
    // end_of_stream here means the client closed between requests, so TLS is shut down normally.
    if (ec == bhttp::error::end_of_stream) return shutdown();
    if (ec == bhttp::error::header_limit)
      return reply_and_close(error(431, "Request header too large"));
    if (is_http_error(ec)) return reply_and_close(error(400, "Malformed request"));
    if (ec) return fail(ec, "read");

    // Nothing is read while the head is judged, so no timer needs to run.
    beast::get_lowest_layer(stream_).expires_never();
    // Held in a shared_ptr so that the request can travel to a worker and back if admission has to
    // wait.
    auto head = std::make_shared<Request>(head_of(parser_->get().base(), remote_));
    try {
      auto admission = admit(*shared_, *head);
      return on_admitted(std::move(*head), std::move(admission));
    } catch (const WouldBlock&) {
      // Judged again on a worker, where waiting stops no connection.
    }
    // The result is posted back to the session's executor, so the parser and stream are touched
    // only from there.
    net::post(shared_->workers, [self = shared_from_this(), head] {
      auto admission = admit(*self->shared_, *head);
      net::post(self->stream_.get_executor(),
                [self, head, admission = std::move(admission)]() mutable {
                  self->on_admitted(std::move(*head), std::move(admission));
                });
    });
  }

  void on_admitted(Request head, Admission admission) {
    // A refused request is answered, then its connection is drained and closed, because its body
    // is never read.
    if (admission.refusal) return reply_and_close(std::move(*admission.refusal));
    const auto limit = admission.body_limit;
    const auto length = parser_->content_length();
    // A declared length over the limit is refused before any body byte is read; a chunked body is
    // stopped by the parser's limit, which on_body reports.
    if (length && *length > limit) return reply_and_close(error(413, "Request body too large"));
    head_ = std::move(head);
    heavy_ = admission.heavy;
    answer_ = std::move(admission.answer);
    const auto expected = length.value_or(limit);
    // Without a Content-Length the whole limit is budgeted: a 64 MiB limit gives 30 + 256 = 286
    // seconds.
    body_deadline_ = kBodyTimeoutBase + std::chrono::seconds(expected / kMinBodyRate);

    if (admission.body_to_file) {
      beast::error_code open_error;
      try {
        // An empty temp_dir falls back to the system temporary folder.
        body_file_.emplace(shared_->options.temp_dir.empty()
                               ? std::filesystem::temp_directory_path()
                               : shared_->options.temp_dir);
      } catch (const std::exception& e) {
        std::cerr << "request body: " << e.what() << "\n";
        return reply_and_close(error(500, "Internal server error"));
      }
      // The head parsed so far moves into a file-body parser; this has to happen before any body
      // byte is read.
      file_parser_.emplace(std::move(*parser_));
      parser_.reset();
      file_parser_->body_limit(limit);
      // The body is written to the temporary file as it arrives, instead of being held in memory.
      file_parser_->get().body().open(body_file_->path().c_str(), beast::file_mode::write,
                                      open_error);
      if (open_error) {
        fail(open_error, "request body file");
        return reply_and_close(error(500, "Internal server error"));
      }
    } else {
      parser_->body_limit(limit);
    }

    // 100 Continue is sent only after admission, so a client that waits for it never sends a
    // refused body.
    if (beast::iequals(head_.header("Expect"), "100-continue")) {
      auto cont =
          std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, 11);
      beast::get_lowest_layer(stream_).expires_after(kWriteTimeout);
      bhttp::async_write(stream_, *cont,
                         [self = shared_from_this(), cont](beast::error_code ec, std::size_t) {
                           if (ec) return fail(ec, "write");
                           self->read_body();
                         });
      return;
    }
    read_body();
  }

  void read_body() {
    // A single deadline for the whole body, computed in on_admitted.
    beast::get_lowest_layer(stream_).expires_after(body_deadline_);
    if (file_parser_) {
      bhttp::async_read(stream_, buffer_, *file_parser_,
                        beast::bind_front_handler(&Session::on_body, shared_from_this()));
    } else {
      bhttp::async_read(stream_, buffer_, *parser_,
                        beast::bind_front_handler(&Session::on_body, shared_from_this()));
    }
  }

  void on_body(beast::error_code ec, std::size_t /*bytes*/) {
    // The limit was passed mid-body: the request gets a 413 and the rest of the body is drained.
    if (ec == bhttp::error::body_limit)
      return reply_and_close(error(413, "Request body too large"));
    if (is_http_error(ec)) return reply_and_close(error(400, "Malformed request"));
    if (ec) return fail(ec, "read");

    beast::get_lowest_layer(stream_).expires_never();
    bool keep_alive = false;
    if (file_parser_) {
      // Keep-alive is judged from the request's HTTP version and its Connection field.
      keep_alive = file_parser_->get().keep_alive();
      // Closed so the handler sees the complete file; the file itself stays until the response is
      // ready.
      file_parser_->get().body().close();
      head_.body_file = body_file_->path();
    } else {
      keep_alive = parser_->get().keep_alive();
      head_.body = std::move(parser_->get().body());
    }
    // An answer supplied by admission is sent without calling the handler. The body has still been
    // read in full, so the connection can carry the next request.
    if (answer_) {
      body_file_.reset();
      auto answer = std::move(*answer_);
      answer_.reset();
      return send(std::move(answer), keep_alive, false);
    }
    // Heavy requests go to the heavy pool only when one exists; otherwise they go to the general
    // workers.
    auto& pool = heavy_ && shared_->heavy != nullptr ? *shared_->heavy : shared_->workers;
    net::post(pool, [self = shared_from_this(), keep_alive] {
      auto response = call_handler(*self->shared_, self->head_);
      net::post(self->stream_.get_executor(),
                [self, keep_alive, response = std::move(response)]() mutable {
                  // The temporary file is removed on the session's executor, after the handler has
                  // finished with it.
                  self->body_file_.reset();
                  self->send(std::move(response), keep_alive, false);
                });
    });
  }

  // After the write, the connection is drained and then closed rather than kept alive.
  void reply_and_close(Response response) { send(std::move(response), false, true); }

  void send(Response response, bool keep_alive, bool drain) {
    // A delayed answer waits on the timer, then comes back with its delay cleared, so the second
    // pass writes it.
    if (response.delay.count() > 0) {
      delay_.expires_after(std::exchange(response.delay, {}));
      delay_.async_wait([self = shared_from_this(), response = std::move(response), keep_alive,
                         drain](beast::error_code ec) mutable {
        if (ec) return fail(ec, "delay");
        self->send(std::move(response), keep_alive, drain);
      });
      return;
    }
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
    message->version(11);
    message->result(response.status);
    // Handler fields are inserted as given, duplicates kept; nosniff is added unless the handler
    // set that field itself.
    for (auto& [name, value] : response.headers) message->insert(name, value);
    if (message->find("X-Content-Type-Options") == message->end()) {
      message->set("X-Content-Type-Options", "nosniff");
    }
    // 204 and 304 never carry a body, whatever the handler put there.
    if (response.status != 204 && response.status != 304)
      message->body() = std::move(response.body);
    message->keep_alive(keep_alive);
    // Sets Content-Length, or chunked encoding, from the body and the status.
    message->prepare_payload();
    beast::get_lowest_layer(stream_).expires_after(kWriteTimeout);
    bhttp::async_write(
        stream_, *message,
        [self = shared_from_this(), message, keep_alive, drain](beast::error_code ec, std::size_t) {
          if (ec) return fail(ec, "write");
          // Keep-alive loops back to read the next head on the same connection; otherwise the
          // connection is drained or shut down.
          if (keep_alive) return self->read_header();
          if (drain) return self->drain();
          self->shutdown();
        });
  }

  // After refusing a request early, read and drop what the client is still sending so that
  // closing does not reset the connection before it has read the answer.
  void drain() {
    beast::get_lowest_layer(stream_).expires_after(kDrainTimeout);
    // Bytes already buffered after the refused head are dropped along with the rest.
    buffer_.consume(buffer_.size());
    stream_.async_read_some(net::buffer(drain_buffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                              self->drained_ += bytes;
                              // Ends on any error, including end of stream or the drain timer, or
                              // once more than kDrainLimit bytes have been dropped; the socket is
                              // then closed without a TLS shutdown.
                              if (ec || self->drained_ > kDrainLimit) return self->close();
                              self->drain();
                            });
  }

  void shutdown() {
    // close_notify gets five seconds, and close runs whatever the outcome.
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->close(); });
  }

  void close() {
    beast::error_code ec;
    // Errors are ignored because the peer may already be gone.
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(stream_).close();
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  net::steady_timer delay_;
  std::shared_ptr<Shared> shared_;
  beast::flat_buffer buffer_;
  // Once a head is admitted into a file, file_parser_ takes over and parser_ is empty.
  std::optional<StringParser> parser_;
  std::optional<FileParser> file_parser_;
  std::optional<TempFile> body_file_;
  // The admitted request; a worker reads it during the handler call.
  Request head_;
  bool heavy_ = false;
  // Set when admission supplies the response itself.
  std::optional<Response> answer_;
  std::chrono::seconds body_deadline_{0};
  std::string remote_;
  std::array<char, 16ULL * 1024> drain_buffer_{};
  std::size_t drained_ = 0;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::io_context& ioc, ssl::context& ctx, const tcp::endpoint& endpoint,
           std::shared_ptr<Shared> shared)
      : ioc_(ioc), ctx_(ctx), acceptor_(net::make_strand(ioc)), shared_(std::move(shared)) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
    // IPv6-only, so the IPv4 and IPv6 loopbacks can both bind the same port.
    if (endpoint.address().is_v6()) acceptor_.set_option(net::ip::v6_only(true));
    acceptor_.bind(endpoint);
    acceptor_.listen(net::socket_base::max_listen_connections);
  }

  void run() { accept(); }

 private:
  void accept() {
    acceptor_.async_accept(net::make_strand(ioc_),
                           beast::bind_front_handler(&Listener::on_accept, shared_from_this()));
  }

  void on_accept(beast::error_code ec, tcp::socket socket) {
    // The acceptor was closed, so accepting stops.
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      fail(ec, "accept");
    } else if (shared_->connections.load() >= shared_->options.max_connections) {
      beast::error_code ignored;
      socket.close(ignored);  // full: the client may try again later
    } else {
      std::make_shared<Session>(std::move(socket), ctx_, shared_)->run();
    }
    // Accepting continues after errors and refusals alike.
    accept();
  }

  net::io_context& ioc_;
  ssl::context& ctx_;
  tcp::acceptor acceptor_;
  std::shared_ptr<Shared> shared_;
};

std::vector<tcp::endpoint> endpoints_for(const ServerOptions& options) {
  // "localhost" means both loopbacks: clients resolve it to ::1 or 127.0.0.1 in either order.
  if (options.address == "localhost") {
    return {tcp::endpoint(net::ip::address_v4::loopback(), options.port),
            tcp::endpoint(net::ip::address_v6::loopback(), options.port)};
  }
  // Any other address must be a literal IP; a host name is not resolved, so it throws.
  beast::error_code ec;
  const auto address = net::ip::make_address(options.address, ec);
  if (ec) throw std::runtime_error("invalid listen address: " + options.address);
  return {tcp::endpoint(address, options.port)};
}

}  // namespace

bool on_io_thread() { return io_thread; }

void serve(const ServerOptions& options, const Handler& handler) {
  ssl::context ctx(ssl::context::tls_server);
  ctx.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                  ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1 |
                  ssl::context::single_dh_use);
  try {
    ctx.use_certificate_chain_file(options.cert_file);
    ctx.use_private_key_file(options.key_file, ssl::context::pem);
  } catch (const std::exception&) {
    throw std::runtime_error("cannot load the TLS certificate or key");
  }

  // At least one I/O thread, and the calling thread is one of them.
  const unsigned io_threads = std::max(1U, options.io_threads);
  net::io_context ioc(static_cast<int>(io_threads));
  // The workers get at least one thread; the heavy pool exists only when heavy_threads is
  // positive.
  net::thread_pool workers(std::max(1U, options.threads));
  std::optional<net::thread_pool> heavy;
  if (options.heavy_threads > 0) heavy.emplace(options.heavy_threads);
  auto shared = std::make_shared<Shared>(options, handler, workers, heavy ? &*heavy : nullptr);

  const auto endpoints = endpoints_for(options);
  std::size_t listening = 0;
  for (const auto& endpoint : endpoints) {
    try {
      std::make_shared<Listener>(ioc, ctx, endpoint, shared)->run();
      ++listening;
    } catch (const boost::system::system_error& e) {
      // The IPv6 loopback may be missing; the first endpoint is the one that must work.
      if (listening == 0) {
        throw std::runtime_error("cannot listen on " + options.address + ":" +
                                 std::to_string(options.port) + ": " + e.code().message());
      }
    }
  }

  net::signal_set signals(ioc, SIGINT, SIGTERM);
  // SIGINT or SIGTERM stops the io_context, which ends every run() call below.
  signals.async_wait([&ioc](beast::error_code, int) { ioc.stop(); });

  {
    // The block makes the jthreads join before the pools are joined.
    std::vector<std::jthread> io;
    io.reserve(io_threads - 1);
    const auto run = [&ioc] {
      io_thread = true;
      ioc.run();
      io_thread = false;
    };
    for (unsigned i = 1; i < io_threads; ++i) io.emplace_back(run);
    // The calling thread serves as the first I/O thread and blocks here until the context stops.
    run();
  }
  // Waits for the handlers already posted to the pools.
  workers.join();
  if (heavy) heavy->join();
}

}  // namespace korvo::http
