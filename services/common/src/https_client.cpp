// Each step runs as an asynchronous operation on a private io_context, run only until the
// overall deadline, so a stalled peer cannot hold the caller longer than `timeout`.
#include "korvo/https_client.h"

#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <stdexcept>

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

namespace korvo::http {
namespace {

// Most body bytes a response may have; a longer body makes the read fail with an error.
constexpr std::size_t kResponseLimit = 4ULL * 1024 * 1024;

struct Url {
  std::string host;
  std::string port = "443";
  std::string target = "/";
};

Url parse_url(const std::string& url) {
  constexpr std::string_view scheme = "https://";
  if (url.rfind(scheme, 0) != 0) throw std::runtime_error("only https URLs are fetched");
  Url parsed;
  const auto rest = std::string_view(url).substr(scheme.size());
  const auto slash = rest.find_first_of("/?#");
  const auto authority = rest.substr(0, slash);
  if (authority.empty() || authority.find('@') != std::string_view::npos) {
    throw std::runtime_error("invalid URL host");
  }
  const auto colon = authority.rfind(':');
  // A ']' in the authority means a bracketed IPv6 host: the whole authority, brackets included,
  // becomes the host, and the port stays 443.
  if (colon != std::string_view::npos && authority.find(']') == std::string_view::npos) {
    parsed.host = std::string(authority.substr(0, colon));
    parsed.port = std::string(authority.substr(colon + 1));
  } else {
    parsed.host = std::string(authority);
  }
  if (slash != std::string_view::npos) {
    auto target = std::string(rest.substr(slash));
    target = target.substr(0, target.find('#'));
    if (target.front() == '?') target.insert(0, "/");
    if (!target.empty()) parsed.target = target;
  }
  return parsed;
}

// Runs the io_context until `done` or the deadline; throws on time-out or error.
void finish(net::io_context& ioc, std::chrono::steady_clock::time_point deadline, const bool& done,
            const beast::error_code& ec, const char* what) {
  // restart is needed because the previous step ran the context out of work, which leaves it
  // stopped.
  ioc.restart();
  // run_one_until returns 0 at the deadline or when no work is left; done is set by the step's
  // completion handler.
  while (!done && ioc.run_one_until(deadline) > 0) {
  }
  if (!done) {
    ioc.stop();
    throw std::runtime_error(std::string(what) + ": timed out");
  }
  if (ec) throw std::runtime_error(std::string(what) + ": " + ec.message());
}

}  // namespace

ClientResponse https_get(const std::string& url, const std::string& ca_file,
                         std::chrono::milliseconds timeout) {
  const Url parsed = parse_url(url);
  // One deadline for all five steps, so the timeout bounds the whole fetch, not each step.
  const auto deadline = std::chrono::steady_clock::now() + timeout;

  ssl::context ctx(ssl::context::tls_client);
  ctx.set_options(ssl::context::no_sslv2 | ssl::context::no_sslv3 | ssl::context::no_tlsv1 |
                  ssl::context::no_tlsv1_1);
  ctx.load_verify_file(ca_file);
  // The peer's chain must verify against ca_file, and host_name_verification below checks that the
  // certificate names the host.
  ctx.set_verify_mode(ssl::verify_peer);

  net::io_context ioc;
  beast::ssl_stream<beast::tcp_stream> stream(ioc, ctx);
  // Sends the host as SNI, so a server hosting several names presents the matching certificate.
  if (SSL_set_tlsext_host_name(stream.native_handle(), parsed.host.c_str()) != 1) {
    throw std::runtime_error("cannot set TLS server name");
  }
  stream.set_verify_callback(ssl::host_name_verification(parsed.host));

  tcp::resolver resolver(ioc);
  // done and ec are shared by each step's handler, and done is reset before each step; finish
  // throws if the step failed or did not finish in time.
  bool done = false;
  beast::error_code ec;
  tcp::resolver::results_type endpoints;
  resolver.async_resolve(parsed.host, parsed.port,
                         [&](beast::error_code e, tcp::resolver::results_type results) {
                           ec = e;
                           endpoints = std::move(results);
                           done = true;
                         });
  finish(ioc, deadline, done, ec, "resolve");

  done = false;
  net::async_connect(beast::get_lowest_layer(stream).socket(), endpoints,
                     [&](beast::error_code e, const tcp::endpoint&) {
                       ec = e;
                       done = true;
                     });
  finish(ioc, deadline, done, ec, "connect");

  done = false;
  stream.async_handshake(ssl::stream_base::client, [&](beast::error_code e) {
    ec = e;
    done = true;
  });
  finish(ioc, deadline, done, ec, "TLS handshake");

  bhttp::request<bhttp::empty_body> request(bhttp::verb::get, parsed.target, 11);
  // Host always carries the port, even the default 443.
  request.set(bhttp::field::host, parsed.host + ":" + parsed.port);
  request.set(bhttp::field::accept, "application/json");
  // Asks the server to close the connection after its response.
  request.set(bhttp::field::connection, "close");
  done = false;
  bhttp::async_write(stream, request, [&](beast::error_code e, std::size_t) {
    ec = e;
    done = true;
  });
  finish(ioc, deadline, done, ec, "write");

  beast::flat_buffer buffer;
  bhttp::response_parser<bhttp::string_body> parser;
  parser.body_limit(kResponseLimit);
  done = false;
  bhttp::async_read(stream, buffer, parser, [&](beast::error_code e, std::size_t) {
    ec = e;
    done = true;
  });
  finish(ioc, deadline, done, ec, "read");

  auto response = parser.release();
  // Any status code is returned as it is; only resolve, connect, TLS, write, parse, size or
  // time-out failures throw.
  return ClientResponse{response.result_int(), std::move(response.body())};
}

}  // namespace korvo::http
