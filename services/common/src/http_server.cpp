// Listener and session of the HTTPS server. One session per TLS connection reads requests
// one at a time (header first, so the body limit is known before any body byte is kept),
// hands each to the handler and writes the answer, keeping the connection alive when the
// client asks for it.
#include "korvo/http_server.h"

#include <boost/asio/dispatch.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/signal_set.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/strand.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <iostream>
#include <memory>
#include <optional>
#include <thread>

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace korvo::http {
namespace {

constexpr auto kHandshakeTimeout = std::chrono::seconds(30);
constexpr auto kRequestTimeout = std::chrono::seconds(60);
constexpr auto kDrainTimeout = std::chrono::seconds(5);
constexpr std::uint32_t kHeaderLimit = 16 * 1024;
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
  return &ec.category() == &bhttp::make_error_code(bhttp::error::bad_method).category();
}

Request to_request(bhttp::request<bhttp::string_body>&& message, std::string remote) {
  Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  const auto question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos) {
    std::string_view rest = std::string_view(request.target).substr(question + 1);
    while (!rest.empty()) {
      const auto amp = rest.find('&');
      const auto pair = rest.substr(0, amp);
      rest = amp == std::string_view::npos ? std::string_view{} : rest.substr(amp + 1);
      const auto eq = pair.find('=');
      auto name = percent_decode(pair.substr(0, eq), true);
      auto value = percent_decode(eq == std::string_view::npos ? "" : pair.substr(eq + 1), true);
      // A malformed pair is dropped; handlers then see the parameter as absent.
      if (name && value && !name->empty())
        request.query.emplace(std::move(*name), std::move(*value));
    }
  }
  for (const auto& field : message) {
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  }
  request.body = std::move(message.body());
  request.remote = std::move(remote);
  return request;
}

struct Shared {
  ServerOptions options;
  Handler handler;
};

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

class Session : public std::enable_shared_from_this<Session> {
 public:
  Session(tcp::socket&& socket, ssl::context& ctx, std::shared_ptr<const Shared> shared)
      : stream_(std::move(socket), ctx), shared_(std::move(shared)) {
    beast::error_code ec;
    const auto endpoint = beast::get_lowest_layer(stream_).socket().remote_endpoint(ec);
    if (!ec) remote_ = endpoint.address().to_string();
  }

  void run() {
    net::dispatch(stream_.get_executor(),
                  beast::bind_front_handler(&Session::on_run, shared_from_this()));
  }

 private:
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
    parser_.emplace();
    parser_->header_limit(kHeaderLimit);
    // The limit depends on the path, so it is set once the header is in (on_header).
    parser_->body_limit(boost::none);
    beast::get_lowest_layer(stream_).expires_after(kRequestTimeout);
    bhttp::async_read_header(stream_, buffer_, *parser_,
                             beast::bind_front_handler(&Session::on_header, shared_from_this()));
  }

  void on_header(beast::error_code ec, std::size_t /*bytes*/) {
    if (ec == bhttp::error::end_of_stream) return shutdown();
    if (ec == bhttp::error::header_limit)
      return reply_and_close(error(431, "Request header too large"));
    if (is_http_error(ec)) return reply_and_close(error(400, "Malformed request"));
    if (ec) return fail(ec, "read");

    const auto& head = parser_->get();
    const std::string_view target = head.target();
    const auto path = target.substr(0, target.find('?'));
    const std::uint64_t limit = shared_->options.body_limit_for
                                    ? shared_->options.body_limit_for(head.method_string(), path)
                                    : shared_->options.body_limit;
    parser_->body_limit(limit);
    if (const auto length = parser_->content_length(); length && *length > limit) {
      return reply_and_close(error(413, "Request body too large"));
    }
    if (beast::iequals(head[bhttp::field::expect], "100-continue")) {
      auto cont =
          std::make_shared<bhttp::response<bhttp::empty_body>>(bhttp::status::continue_, 11);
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
    bhttp::async_read(stream_, buffer_, *parser_,
                      beast::bind_front_handler(&Session::on_body, shared_from_this()));
  }

  void on_body(beast::error_code ec, std::size_t /*bytes*/) {
    if (ec == bhttp::error::body_limit)
      return reply_and_close(error(413, "Request body too large"));
    if (is_http_error(ec)) return reply_and_close(error(400, "Malformed request"));
    if (ec) return fail(ec, "read");

    const bool keep_alive = parser_->get().keep_alive();
    const auto request = to_request(parser_->release(), remote_);
    send(call_handler(*shared_, request), keep_alive, false);
  }

  void reply_and_close(Response response) { send(std::move(response), false, true); }

  void send(Response response, bool keep_alive, bool drain) {
    auto message = std::make_shared<bhttp::response<bhttp::string_body>>();
    message->version(11);
    message->result(response.status);
    for (auto& [name, value] : response.headers) message->insert(name, value);
    if (message->find("X-Content-Type-Options") == message->end()) {
      message->set("X-Content-Type-Options", "nosniff");
    }
    if (response.status != 204 && response.status != 304)
      message->body() = std::move(response.body);
    message->keep_alive(keep_alive);
    message->prepare_payload();
    bhttp::async_write(
        stream_, *message,
        [self = shared_from_this(), message, keep_alive, drain](beast::error_code ec, std::size_t) {
          if (ec) return fail(ec, "write");
          if (keep_alive) return self->read_header();
          if (drain) return self->drain();
          self->shutdown();
        });
  }

  // After refusing a request early, read and drop what the client is still sending so that
  // closing does not reset the connection before it has read the answer.
  void drain() {
    beast::get_lowest_layer(stream_).expires_after(kDrainTimeout);
    buffer_.consume(buffer_.size());
    stream_.async_read_some(net::buffer(drain_buffer_),
                            [self = shared_from_this()](beast::error_code ec, std::size_t bytes) {
                              self->drained_ += bytes;
                              if (ec || self->drained_ > kDrainLimit) return self->close();
                              self->drain();
                            });
  }

  void shutdown() {
    beast::get_lowest_layer(stream_).expires_after(std::chrono::seconds(5));
    stream_.async_shutdown([self = shared_from_this()](beast::error_code) { self->close(); });
  }

  void close() {
    beast::error_code ec;
    beast::get_lowest_layer(stream_).socket().shutdown(tcp::socket::shutdown_both, ec);
    beast::get_lowest_layer(stream_).close();
  }

  beast::ssl_stream<beast::tcp_stream> stream_;
  std::shared_ptr<const Shared> shared_;
  beast::flat_buffer buffer_;
  std::optional<bhttp::request_parser<bhttp::string_body>> parser_;
  std::string remote_;
  std::array<char, 16ULL * 1024> drain_buffer_{};
  std::size_t drained_ = 0;
};

class Listener : public std::enable_shared_from_this<Listener> {
 public:
  Listener(net::io_context& ioc, ssl::context& ctx, const tcp::endpoint& endpoint,
           std::shared_ptr<const Shared> shared)
      : ioc_(ioc), ctx_(ctx), acceptor_(net::make_strand(ioc)), shared_(std::move(shared)) {
    acceptor_.open(endpoint.protocol());
    acceptor_.set_option(net::socket_base::reuse_address(true));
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
    if (ec == net::error::operation_aborted) return;
    if (ec) {
      fail(ec, "accept");
    } else {
      std::make_shared<Session>(std::move(socket), ctx_, shared_)->run();
    }
    accept();
  }

  net::io_context& ioc_;
  ssl::context& ctx_;
  tcp::acceptor acceptor_;
  std::shared_ptr<const Shared> shared_;
};

std::vector<tcp::endpoint> endpoints_for(const ServerOptions& options) {
  // "localhost" means both loopbacks: clients resolve it to ::1 or 127.0.0.1 in either order.
  if (options.address == "localhost") {
    return {tcp::endpoint(net::ip::address_v4::loopback(), options.port),
            tcp::endpoint(net::ip::address_v6::loopback(), options.port)};
  }
  beast::error_code ec;
  const auto address = net::ip::make_address(options.address, ec);
  if (ec) throw std::runtime_error("invalid listen address: " + options.address);
  return {tcp::endpoint(address, options.port)};
}

}  // namespace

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

  const unsigned threads = std::max(1U, options.threads);
  net::io_context ioc(static_cast<int>(threads));
  auto shared = std::make_shared<const Shared>(Shared{options, handler});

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
  signals.async_wait([&ioc](beast::error_code, int) { ioc.stop(); });

  std::vector<std::jthread> workers;
  workers.reserve(threads - 1);
  for (unsigned i = 1; i < threads; ++i) workers.emplace_back([&ioc] { ioc.run(); });
  ioc.run();
}

}  // namespace korvo::http
