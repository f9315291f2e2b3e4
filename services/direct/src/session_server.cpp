// One coroutine per connection: TLS, then either plain HTTPS requests or, on the session
// path, one WebSocket session. A session that breaks the protocol is closed with 1008; the
// reason stays in the server's log, never in the close frame.
#include "korvo/direct/session_server.h"

#include <boost/asio/co_spawn.hpp>
#include <boost/asio/detached.hpp>
#include <boost/asio/experimental/awaitable_operators.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ip/v6_only.hpp>
#include <boost/asio/post.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/asio/steady_timer.hpp>
#include <boost/asio/strand.hpp>
#include <boost/asio/thread_pool.hpp>
#include <boost/asio/use_awaitable.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <boost/beast/websocket.hpp>
#include <boost/beast/websocket/ssl.hpp>
#include <chrono>
#include <iostream>
#include <string_view>
#include <thread>
#include <vector>

#include "korvo/crypto.h"
#include "korvo/direct/frames.h"

namespace korvo::direct {
namespace {

namespace beast = boost::beast;
namespace bhttp = boost::beast::http;
namespace websocket = boost::beast::websocket;
namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;
using net::use_awaitable;
using Stream = beast::ssl_stream<beast::tcp_stream>;
using Socket = websocket::stream<Stream>;

// Bounds the TLS handshake and the closing TLS shutdown.
constexpr auto kHandshakeTimeout = std::chrono::seconds(10);
// Bounds each wait for a plain request head, including the idle time between keep-alive requests.
constexpr auto kHeadTimeout = std::chrono::seconds(15);
// Size of the response body pieces passed to seal_response.
constexpr std::size_t kChunkSize = 256ULL * 1024;
// A request chunk of 256 KiB in base64url inside its JSON frame, with room to spare.
constexpr std::size_t kMaxMessage = 1024ULL * 1024;
// A plain request whose head or body exceeds these limits fails to parse, and the connection
// simply ends.
constexpr std::uint32_t kHeadLimit = 16 * 1024;
constexpr std::uint64_t kPlainBodyLimit = 64ULL * 1024;

// Unix time in seconds, used for the token and status expiry checks.
std::int64_t now_seconds() {
  return std::chrono::duration_cast<std::chrono::seconds>(
             std::chrono::system_clock::now().time_since_epoch())
      .count();
}

// Sets the version nibble of byte 6 to 4 and the top bits of byte 8 to 10. Hyphens before bytes 4,
// 6, 8 and 10 give the 8-4-4-4-12 layout of 36 characters.
std::string random_uuid() {
  auto bytes = crypto::random_bytes(16);
  bytes[6] = static_cast<char>((bytes[6] & 0x0f) | 0x40);
  bytes[8] = static_cast<char>((bytes[8] & 0x3f) | 0x80);
  static constexpr std::string_view kHex = "0123456789abcdef";
  std::string text;
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    if (i == 4 || i == 6 || i == 8 || i == 10) text += '-';
    const auto byte = static_cast<unsigned char>(bytes[i]);
    text += kHex[byte >> 4];
    text += kHex[byte & 0x0f];
  }
  return text;
}

// Splits the target at the first '?': "/a?b=1" gives path "/a" and a query parsed from "b=1"; with
// no '?', the path is the whole target. Header order and duplicate headers are kept.
http::Request plain_request(const bhttp::request<bhttp::string_body>& message) {
  http::Request request;
  request.method = std::string(message.method_string());
  request.target = std::string(message.target());
  const auto question = request.target.find('?');
  request.path = request.target.substr(0, question);
  if (question != std::string::npos)
    request.query = http::parse_query(std::string_view(request.target).substr(question + 1));
  for (const auto& field : message)
    request.headers.emplace_back(std::string(field.name_string()), std::string(field.value()));
  request.body = message.body();
  return request;
}

// One instance is shared by all connections; the worker pool runs the blocking calls sent through
// on_worker.
struct Shared {
  SessionSetup setup;
  SessionServerOptions options;
  net::thread_pool workers;
};

// The buffer is cleared so a message never mixes with leftovers. The message size limit comes from
// read_message_max, set in run_session.
net::awaitable<nlohmann::json> read_message(Socket& socket, beast::flat_buffer& buffer) {
  buffer.clear();
  co_await socket.async_read(buffer, use_awaitable);
  if (!socket.got_text()) throw ProtocolBreak("a binary message");
  auto message = nlohmann::json::parse(beast::buffers_to_string(buffer.data()), nullptr, false);
  if (message.is_discarded()) throw ProtocolBreak("a message that is not JSON");
  co_return message;
}

// Every outgoing message is sent as a text frame.
net::awaitable<void> write_message(Socket& socket, const nlohmann::json& message) {
  socket.text(true);
  co_await socket.async_write(net::buffer(message.dump()), use_awaitable);
}

// Runs `work` on the worker pool (it may wait on the database or the service's key set); the
// session resumes on its own strand afterwards, with the result or the exception.
template <typename Work>
net::awaitable<std::invoke_result_t<Work>> on_worker(Shared& shared, Work work) {
  // Capturing `work` by reference holds because the co_await keeps the caller's frame alive until
  // the work has finished.
  co_return co_await net::co_spawn(
      shared.workers, [&work]() -> net::awaitable<std::invoke_result_t<Work>> { co_return work(); },
      use_awaitable);
}

// Alters the ServerHello according to options.fault; the first signature character is swapped
// between 'A' and 'B', so it always changes.
nlohmann::json faulty_hello(nlohmann::json hello, Fault fault) {
  if (fault == Fault::wrong_key_id)
    hello["signingKeyId"] = hello["signingKeyId"].get<std::string>() + "x";
  if (fault == Fault::wrong_version) hello["version"] = 3;
  if (fault == Fault::bad_signature) {
    auto signature = hello["signature"].get<std::string>();
    signature[0] = signature[0] == 'A' ? 'B' : 'A';
    hello["signature"] = signature;
  }
  return hello;
}

// close_mid_response keeps only the first frame; out_of_order renumbers the second frame to 3;
// chunk_index replaces everything after the first frame with an empty final chunk at index 1 and
// sequence 2.
void spoil_response(std::vector<nlohmann::json>& frames, const SessionSecrets& secrets,
                    const std::string& session_id, const std::string& request_id, Fault fault) {
  if (fault == Fault::close_mid_response) frames.resize(1);
  if (fault == Fault::bad_ciphertext) {
    auto text = frames[0]["ciphertext"].get<std::string>();
    text[0] = text[0] == 'A' ? 'B' : 'A';
    frames[0]["ciphertext"] = text;
  }
  if (fault == Fault::out_of_order && frames.size() > 1) frames[1]["sequence"] = 3;
  if (fault == Fault::chunk_index && frames.size() > 1) {
    const nlohmann::json chunk = {{"index", 1}, {"final", true}, {"data", ""}};
    frames.resize(1);
    frames.push_back(seal_frame(secrets.app_s2c, secrets.nonce_s2c,
                                {session_id, 2, FrameType::kResponseChunk, request_id},
                                chunk.dump()));
  }
}

// Adds Content-Length unless the response already has one (in any letter case) or has status 204
// or 304.
http::Response with_length(http::Response response) {
  const bool has_length = std::any_of(
      response.headers.begin(), response.headers.end(),
      [](const auto& header) { return beast::iequals(header.first, "Content-Length"); });
  if (!has_length && response.status != 204 && response.status != 304)
    response.headers.emplace_back("Content-Length", std::to_string(response.body.size()));
  return response;
}

// Runs the session in a fixed order: ClientHello, ServerHello, SessionAuth, caller check on a
// worker, sealed acceptance, one assembled request, the response frames, then waiting for the
// client to close.
net::awaitable<void> carry_session(Shared& shared, Socket& socket) {
  const auto& setup = shared.setup;
  beast::flat_buffer buffer;
  const auto hello =
      answer_client_hello(co_await read_message(socket, buffer), setup.instance,
                          setup.identity.signing_key, setup.identity.agreement_scalar);
  const auto fault = shared.options.fault;
  co_await write_message(socket, faulty_hello(hello.server_hello, fault));
  const auto auth = open_session_auth(co_await read_message(socket, buffer), hello);
  const auto caller = co_await on_worker(shared, [&] {
    return check_session_auth(auth, hello, setup.claims, setup.keys, now_seconds());
  });
  const auto session_id = random_uuid();
  const auto accepted_account =
      fault == Fault::tampered_accept ? caller.account + "!" : caller.account;
  co_await write_message(socket,
                         seal_session_accept(hello, setup.identity.signing_key, accepted_account,
                                             caller.token_jti, caller.thumbprint, session_id));

  RequestAssembler assembler(session_id, hello.secrets, shared.options.max_body);
  std::optional<DirectRequest> request;
  std::optional<http::Response> refusal;
  bool admitted = false;
  while (!request) {
    request = assembler.take(co_await read_message(socket, buffer));
    // admit runs exactly once, as soon as a head exists. For a zero-length body that is the same
    // pass that completes the request. After a refusal, the rest of the body is still read but
    // discarded.
    if (admitted || !assembler.head()) continue;
    admitted = true;
    refusal = co_await on_worker(
        shared, [&] { return setup.admit(caller, *assembler.head(), assembler.content_length()); });
    if (refusal) assembler.discard_body();
  }
  const auto request_id = request->request_id;
  http::Response response;
  if (refusal) {
    response = with_length(std::move(*refusal));
  } else {
    response = co_await on_worker(
        shared, [&] { return with_length(setup.dispatch(caller, std::move(*request))); });
  }
  auto frames =
      seal_response(hello.secrets, session_id, request_id, static_cast<int>(response.status),
                    response.headers, response.body, kChunkSize);
  if (fault == Fault::slow_response) {
    // Waits as a slow NAS would, still reading: a client that gives up closes the session.
    net::steady_timer timer(socket.get_executor(), std::chrono::seconds(15));
    buffer.clear();
    using namespace net::experimental::awaitable_operators;
    const auto first =
        co_await (timer.async_wait(use_awaitable) || socket.async_read(buffer, use_awaitable));
    // Index 1 means the read finished before the timer did.
    if (first.index() == 1) throw ProtocolBreak("a message before the response");
  }
  spoil_response(frames, hello.secrets, session_id, request_id, fault);
  for (const auto& frame : frames) co_await write_message(socket, frame);
  // Closes at once with a normal code, without waiting for the client.
  if (fault == Fault::close_mid_response) {
    co_await socket.async_close(websocket::close_code::normal, use_awaitable);
    co_return;
  }

  // The client closes once it has the last chunk; anything else it sends is out of place.
  buffer.clear();
  // A close from the client surfaces as a system_error with the `closed` code, which run_session
  // treats as the normal end.
  co_await socket.async_read(buffer, use_awaitable);
  throw ProtocolBreak("a message after the response");
}

net::awaitable<void> run_session(Shared& shared, Stream stream,
                                 bhttp::request<bhttp::string_body> upgrade) {
  Socket socket(std::move(stream));
  // Uses Beast's suggested server timeouts and limits each message to kMaxMessage before accepting
  // the upgrade.
  socket.set_option(websocket::stream_base::timeout::suggested(beast::role_type::server));
  socket.read_message_max(kMaxMessage);
  co_await socket.async_accept(upgrade, use_awaitable);
  // Each kind of protocol failure is logged with its reason, and the peer receives only close code
  // 1008.
  std::string broken;
  try {
    co_await carry_session(shared, socket);
  } catch (const ProtocolBreak& e) {
    broken = e.what();
  } catch (const std::invalid_argument& e) {  // a malformed UUID among the fields
    broken = e.what();
  } catch (const nlohmann::json::exception& e) {
    broken = e.what();
  } catch (const boost::system::system_error& e) {
    // The client closed (the normal end) or the connection failed: nothing more to send.
    if (e.code() != websocket::error::closed)
      std::cerr << "direct session: " << e.code().message() << "\n";
    // Returns without sending a close frame.
    co_return;
  }
  std::cerr << "direct session closed for breaking the protocol: " << broken << "\n";
  co_await socket.async_close(websocket::close_code::policy_error, use_awaitable);
}

net::awaitable<void> serve_connection(Shared& shared, tcp::socket tcp_socket, ssl::context& tls) {
  Stream stream(std::move(tcp_socket), tls);
  beast::get_lowest_layer(stream).expires_after(kHandshakeTimeout);
  co_await stream.async_handshake(ssl::stream_base::server, use_awaitable);
  beast::flat_buffer buffer;
  for (;;) {
    bhttp::request_parser<bhttp::string_body> parser;
    parser.header_limit(kHeadLimit);
    parser.body_limit(kPlainBodyLimit);
    beast::get_lowest_layer(stream).expires_after(kHeadTimeout);
    co_await bhttp::async_read(stream, buffer, parser, use_awaitable);
    auto message = parser.release();
    // The target must equal the session path exactly, so a query string does not match.
    if (websocket::is_upgrade(message) && message.target() == kSessionPath) {
      // Clears the TCP timer, because the WebSocket timeouts set in run_session take over.
      beast::get_lowest_layer(stream).expires_never();
      co_await run_session(shared, std::move(stream), std::move(message));
      co_return;
    }
    // Only the probe's small answers come here; they never wait on anything.
    auto answer = websocket::is_upgrade(message) ? http::error(404, "Not found.")
                                                 : shared.setup.plain(plain_request(message));
    bhttp::response<bhttp::string_body> reply{static_cast<bhttp::status>(answer.status),
                                              message.version()};
    for (const auto& [name, value] : answer.headers) reply.set(name, value);
    reply.body() = std::move(answer.body);
    reply.keep_alive(message.keep_alive());
    // prepare_payload sets Content-Length from the body.
    reply.prepare_payload();
    co_await bhttp::async_write(stream, reply, use_awaitable);
    if (!message.keep_alive()) break;
  }
  // Bounds the TLS shutdown after the last reply.
  beast::get_lowest_layer(stream).expires_after(kHandshakeTimeout);
  co_await stream.async_shutdown(use_awaitable);
}

net::awaitable<void> accept_loop(Shared& shared, net::io_context& io, ssl::context& tls,
                                 tcp::acceptor& acceptor) {
  for (;;) {
    // Each connection gets its own strand, so its handlers never run concurrently even with
    // several io threads.
    auto socket = co_await acceptor.async_accept(net::make_strand(io), use_awaitable);
    const auto executor = socket.get_executor();
    net::co_spawn(executor, serve_connection(shared, std::move(socket), tls),
                  [](const std::exception_ptr&) {
                    // A connection that failed (TLS, a malformed head, a time-out) just ends.
                  });
  }
}

}  // namespace

// `shared` is declared first, so it is built before `io` and destroyed after everything that runs
// on it.
struct SessionServer::State {
  State(const SessionServerOptions& options, SessionSetup setup)
      : shared{std::move(setup), options, net::thread_pool(options.threads)} {}
  Shared shared;
  net::io_context io;
  ssl::context tls{ssl::context::tls_server};
  std::vector<tcp::acceptor> acceptors;
  std::vector<std::thread> threads;
};

SessionServer::SessionServer(const SessionServerOptions& options, SessionSetup setup)
    : state_(std::make_unique<State>(options, std::move(setup))) {
  auto& tls = state_->tls;
  // Refuses SSLv2, SSLv3, TLS 1.0 and TLS 1.1.
  tls.set_options(ssl::context::default_workarounds | ssl::context::no_sslv2 |
                  ssl::context::no_sslv3 | ssl::context::no_tlsv1 | ssl::context::no_tlsv1_1);
  tls.use_certificate_chain_file(options.cert_file);
  tls.use_private_key_file(options.key_file, ssl::context::pem);
  tcp::resolver resolver(state_->io);
  // One listening acceptor per resolved endpoint; a failure to open or bind throws from the
  // constructor.
  for (const auto& entry : resolver.resolve(options.address, std::to_string(options.port))) {
    tcp::acceptor acceptor(state_->io);
    const auto endpoint = entry.endpoint();
    acceptor.open(endpoint.protocol());
    acceptor.set_option(tcp::acceptor::reuse_address(true));
    // v6_only keeps an IPv6 acceptor from also taking the IPv4 port that another acceptor binds.
    if (endpoint.address().is_v6()) acceptor.set_option(net::ip::v6_only(true));
    acceptor.bind(endpoint);
    acceptor.listen();
    state_->acceptors.push_back(std::move(acceptor));
  }
}

SessionServer::~SessionServer() { stop(); }

void SessionServer::start() {
  for (auto& acceptor : state_->acceptors)
    net::co_spawn(state_->io, accept_loop(state_->shared, state_->io, state_->tls, acceptor),
                  net::detached);
  // Runs at least one io thread even when options.threads is 0.
  for (unsigned i = 0; i < std::max(1U, state_->shared.options.threads); ++i)
    state_->threads.emplace_back([this] { state_->io.run(); });
}

// Stops the io context, joins its threads and clears the list so a later call has nothing left to
// join, and only then joins the worker pool.
void SessionServer::stop() {
  state_->io.stop();
  for (auto& thread : state_->threads)
    if (thread.joinable()) thread.join();
  state_->threads.clear();
  state_->shared.workers.join();
}

}  // namespace korvo::direct
