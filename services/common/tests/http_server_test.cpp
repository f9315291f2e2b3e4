// The server over real TLS connections: framing errors, limits and handler failures all come
// back as JSON, and the server keeps answering afterwards.
#include "korvo/http_server.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <array>
#include <atomic>
#include <boost/asio/connect.hpp>
#include <boost/asio/ip/tcp.hpp>
#include <boost/asio/ssl.hpp>
#include <boost/beast/core.hpp>
#include <boost/beast/http.hpp>
#include <boost/beast/ssl.hpp>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <thread>

namespace korvo::http {
namespace {

namespace net = boost::asio;
namespace ssl = boost::asio::ssl;
using tcp = boost::asio::ip::tcp;

// Tests of this file may run as parallel processes: each picks its own port.
const std::uint16_t kPort = static_cast<std::uint16_t>(30000 + ::getpid() % 20000);
// Also passed as max_connections; the cap test opens exactly this many idle connections.
constexpr std::size_t kMaxConnections = 8;
// Delay attached at admission to the answer for /later; the waiting test checks that each such
// answer takes at least this long.
constexpr std::chrono::milliseconds kAnswerDelay{2000};

// Held until a test lets them go, as long password checks would be.
std::atomic<bool> heavy_released = false;

Response handle(const Request& request) {
  if (request.path == "/heavy") {
    // Polls every 10 ms up to 1000 times, so a heavy request ends after about 10 s even if the
    // test never releases it.
    for (int i = 0; i < 1000 && !heavy_released; ++i) {
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return no_content();
  }
  // The message looks like an internal path, and the malformed-request test checks that 'secret'
  // never reaches the client.
  if (request.path == "/boom") throw std::runtime_error("secret /var/lib/db.sqlite");
  // The extra fields given to Error appear beside the message in the JSON body, as the keep-alive
  // test expects.
  if (request.path == "/conflict") throw Error(409, "Changed elsewhere.", {{"id", "n1"}});
  if (request.path == "/empty") return no_content();
  // Echoes the decoded request, which the tests use to check query decoding and header access.
  return json(200, {{"method", request.method},
                    {"path", request.path},
                    {"query", request.query},
                    {"auth", request.header("authorization")},
                    {"size", request.body.size()}});
}

class ServerTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = std::filesystem::temp_directory_path() / ("korvo-http-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir_);
    // A throwaway self-signed P-256 certificate for localhost, valid for one day, made with the
    // openssl command-line tool, which must be installed.
    const auto command =
        "openssl req -x509 -newkey ec -pkeyopt ec_paramgen_curve:P-256 -nodes "
        "-subj /CN=localhost -days 1 -keyout " +
        (dir_ / "key.pem").string() + " -out " + (dir_ / "cert.pem").string() + " 2>/dev/null";
    ASSERT_EQ(std::system(command.c_str()), 0);
    ServerOptions options;
    options.address = "127.0.0.1";
    options.port = kPort;
    options.cert_file = (dir_ / "cert.pem").string();
    options.key_file = (dir_ / "key.pem").string();
    // Every request gets a 1000-byte body limit kept in memory, and only /heavy is marked for the
    // heavy pool.
    options.admit = [](const Request& head) {
      Admission admission{.refusal = std::nullopt,
                          .body_limit = 1000,
                          .body_to_file = false,
                          .heavy = head.path == "/heavy"};
      // An answer set here goes back after the 2 s delay without handle being called for /later.
      if (head.path == "/later") {
        admission.answer = error(429, "Later.");
        admission.answer->delay = kAnswerDelay;
      }
      return admission;
    };
    // A single heavy thread, so three concurrent /heavy requests must queue.
    options.heavy_threads = 1;
    options.max_connections = kMaxConnections;
    // serve runs on its own thread, and a failure to start becomes a test failure instead of an
    // uncaught exception.
    server_ = std::thread([options] {
      try {
        serve(options, handle);
      } catch (const std::exception& e) {
        ADD_FAILURE() << "server did not start: " << e.what();
      }
    });
    // Wait until it accepts connections.
    for (int i = 0; i < 100; ++i) {
      // Plain TCP connects, up to 100 tries 50 ms apart (about 5 s in all); setup returns at the
      // first success.
      net::io_context ioc;
      tcp::socket socket(ioc);
      boost::system::error_code ec;
      socket.connect({net::ip::make_address("127.0.0.1"), kPort}, ec);
      if (!ec) return;
      std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
  }

  static void TearDownTestSuite() {
    // Teardown relies on serve returning when the process gets SIGTERM, so that the thread can be
    // joined and the files removed.
    std::raise(SIGTERM);
    server_.join();
    std::filesystem::remove_all(dir_);
  }

  // Sends raw bytes on a fresh TLS connection and reads `responses` answers, each rendered
  // as "HTTP/1.1 <status>" and its body.
  static std::string exchange(const std::string& raw, int responses = 1) {
    namespace bhttp = boost::beast::http;
    net::io_context ioc;
    ssl::context ctx(ssl::context::tls_client);
    // The certificate is self-signed, so the client skips verification.
    ctx.set_verify_mode(ssl::verify_none);
    boost::beast::ssl_stream<tcp::socket> stream(ioc, ctx);
    stream.next_layer().connect({net::ip::make_address("127.0.0.1"), kPort});
    stream.handshake(ssl::stream_base::client);
    net::write(stream, net::buffer(raw));
    std::string out;
    // One buffer is kept across reads, since pipelined answers may arrive in a single read.
    boost::beast::flat_buffer buffer;
    for (int i = 0; i < responses; ++i) {
      bhttp::response<bhttp::string_body> response;
      boost::system::error_code ec;
      bhttp::read(stream, buffer, response, ec);
      // A read error, such as the server closing the connection, stops reading, so fewer answers
      // than asked may come back.
      if (ec) break;
      out += "HTTP/1.1 " + std::to_string(response.result_int()) + "\n" + response.body() + "\n";
    }
    return out;
  }

  static inline std::filesystem::path dir_;
  static inline std::thread server_;
};

TEST_F(ServerTest, AnswersMalformedAndOversizedRequestsWithJson) {
  // The chunk size 7d0 is hexadecimal for 2000 bytes, twice the 1000-byte limit, just as the
  // 5000-byte declared body exceeds it.
  const std::vector<std::tuple<const char*, std::string, const char*>> cases = {
      {"garbage request line", "NOT HTTP\r\n\r\n", "HTTP/1.1 400"},
      {"bad header", "GET / HTTP/1.1\r\nHost x\r\n\r\n", "HTTP/1.1 400"},
      {"huge header", "GET / HTTP/1.1\r\nX: " + std::string(20000, 'a') + "\r\n\r\n",
       "HTTP/1.1 431"},
      {"declared body over the limit",
       "POST / HTTP/1.1\r\nHost: x\r\nContent-Length: 5000\r\n\r\n" + std::string(5000, 'a'),
       "HTTP/1.1 413"},
      {"chunked body over the limit",
       "POST / HTTP/1.1\r\nHost: x\r\nTransfer-Encoding: chunked\r\n\r\n7d0\r\n" +
           std::string(2000, 'a') + "\r\n0\r\n\r\n",
       "HTTP/1.1 413"},
      {"handler failure", "GET /boom HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
       "HTTP/1.1 500"},
  };
  for (const auto& [label, raw, status] : cases) {
    const auto answer = exchange(raw);
    // rfind at position 0 tests that the answer starts with the expected status line.
    EXPECT_EQ(answer.rfind(status, 0), 0U) << label << ": " << answer.substr(0, 200);
    EXPECT_NE(answer.find("{\"error\":"), std::string::npos) << label;
    // The handler's exception text must not leak into the 500 response.
    EXPECT_EQ(answer.find("secret"), std::string::npos) << label;
  }
}

TEST_F(ServerTest, KeepsTheConnectionAliveAndDecodesTheRequest) {
  // Three pipelined requests on one connection, with only the last asking to close it, so 3
  // answers are read.
  const auto answer = exchange(
      "GET /echo?q=a%20b&plus=1+2&bad=%zz HTTP/1.1\r\nHost: x\r\nAuthorization: Bearer t\r\n\r\n"
      "DELETE /empty HTTP/1.1\r\nHost: x\r\n\r\n"
      "PUT /conflict HTTP/1.1\r\nHost: x\r\nContent-Length: 2\r\nConnection: close\r\n\r\n{}",
      3);
  // %20 and '+' both decode to a space, the malformed 'bad=%zz' pair is left out, and the keys
  // appear sorted.
  EXPECT_NE(answer.find("\"query\":{\"plus\":\"1 2\",\"q\":\"a b\"}"), std::string::npos) << answer;
  EXPECT_NE(answer.find("\"auth\":\"Bearer t\""), std::string::npos);
  EXPECT_NE(answer.find("HTTP/1.1 204"), std::string::npos);
  EXPECT_NE(answer.find("HTTP/1.1 409"), std::string::npos);
  EXPECT_NE(answer.find("{\"error\":\"Changed elsewhere.\",\"id\":\"n1\"}"), std::string::npos);
}

TEST_F(ServerTest, HeavyRequestsQueueOnTheirOwnPoolWhileOthersAreAnswered) {
  // More heavy requests than there are workers: on the shared pool they would hold them all.
  std::vector<std::thread> heavy;
  std::array<std::string, 3> answers;
  heavy.reserve(answers.size());
  for (auto& answer : answers) {
    heavy.emplace_back([&answer] {
      answer = exchange("POST /heavy HTTP/1.1\r\nHost: x\r\nContent-Length: 0\r\n\r\n");
    });
  }
  // Gives the heavy requests time to reach the server and take the single heavy worker before the
  // quick request is sent.
  std::this_thread::sleep_for(std::chrono::milliseconds(300));
  const auto started = std::chrono::steady_clock::now();
  const auto quick = exchange("GET /empty HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  EXPECT_EQ(quick.rfind("HTTP/1.1 204", 0), 0U) << quick;
  // The quick request must not wait for the heavy ones, which stay blocked until they are released
  // below.
  EXPECT_LT(std::chrono::steady_clock::now() - started, std::chrono::seconds(5));
  heavy_released = true;
  for (auto& thread : heavy) thread.join();
  for (const auto& answer : answers) EXPECT_EQ(answer.rfind("HTTP/1.1 204", 0), 0U) << answer;
}

TEST_F(ServerTest, AnswersDecidedAtAdmissionWaitWithoutHoldingAThread) {
  // More waiting answers than the server has I/O threads and workers together.
  using Clock = std::chrono::steady_clock;
  const auto sent = Clock::now();
  std::vector<std::thread> waiting;
  std::array<std::pair<std::string, Clock::time_point>, 5> answers;
  waiting.reserve(answers.size());
  for (auto& slot : answers) {
    waiting.emplace_back([&slot] {
      // The body is read and dropped, and the connection still serves the next request.
      slot.first = exchange(
          "POST /later HTTP/1.1\r\nHost: x\r\nContent-Length: 3\r\n\r\nabc"
          "GET /echo HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n",
          2);
      slot.second = Clock::now();
    });
  }
  const auto quick = exchange("GET /empty HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
  const auto quick_at = Clock::now();
  for (auto& thread : waiting) thread.join();
  EXPECT_EQ(quick.rfind("HTTP/1.1 204", 0), 0U) << quick;
  for (const auto& [answer, at] : answers) {
    // Each connection gets the delayed 429 and then the echo's 200 for the request that follows
    // it.
    EXPECT_EQ(answer.rfind("HTTP/1.1 429\n{\"error\":\"Later.\"}\nHTTP/1.1 200", 0), 0U) << answer;
    EXPECT_GE(at - sent, kAnswerDelay);
    // The quick request, sent after the waiting ones, still finishes before every delayed answer.
    EXPECT_LT(quick_at, at);
  }
}

TEST_F(ServerTest, ClosesConnectionsBeyondTheCapAndServesAgainOnceTheyGo) {
  net::io_context ioc;
  const tcp::endpoint endpoint{net::ip::make_address("127.0.0.1"), kPort};
  std::vector<tcp::socket> idle;
  // Raw TCP connections with no TLS handshake, each holding one of the kMaxConnections slots.
  for (std::size_t i = 0; i < kMaxConnections; ++i) idle.emplace_back(ioc).connect(endpoint);
  // Let the server take them all before the next one arrives.
  std::this_thread::sleep_for(std::chrono::milliseconds(200));
  tcp::socket extra(ioc);
  extra.connect(endpoint);
  std::array<char, 1> byte{};
  boost::system::error_code ec;
  extra.read_some(net::buffer(byte), ec);
  // The server closes the connection over the cap, so the read ends with end of file.
  EXPECT_EQ(ec, net::error::eof);

  // Closing the idle sockets frees their slots, though the server may take a moment to notice.
  idle.clear();
  std::string answer;
  // exchange throws while connections are still refused, so it retries up to 50 times, 20 ms
  // apart.
  for (int attempt = 0; attempt < 50 && answer.empty(); ++attempt) {
    try {
      answer = exchange("GET /empty HTTP/1.1\r\nHost: x\r\nConnection: close\r\n\r\n");
    } catch (const std::exception&) {
      std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
  }
  EXPECT_EQ(answer.rfind("HTTP/1.1 204", 0), 0U) << answer;
}

TEST(Router, MatchesLiteralsFirstAndDecodesParameters) {
  Router router;
  // Registered before the parameter route, so /notes/trash reaches this handler and not
  // /notes/{id}.
  router.add("GET", "/notes/trash",
             [](const Request&, const Params&) { return json(200, "trash"); });
  router.add("GET", "/notes/{id}",
             [](const Request&, const Params& p) { return json(200, p.at("id")); });
  Request get;
  get.method = "GET";
  EXPECT_EQ(router.dispatch(get, "/notes/trash")->body, "\"trash\"");
  EXPECT_EQ(router.dispatch(get, "/notes/a%20b")->body, "\"a b\"");
  EXPECT_FALSE(router.dispatch(get, "/notes/a%2Fb"));  // an encoded slash is not an id
  // '//' is refused even though dropping the empty segment would give a matching path.
  EXPECT_FALSE(router.dispatch(get, "/notes//x"));
  EXPECT_FALSE(router.dispatch(get, "/other"));
  Request post = get;
  post.method = "POST";
  // The path matches a GET route, so a POST gets 405 rather than no match.
  EXPECT_EQ(router.dispatch(post, "/notes/x")->status, 405U);
}

}  // namespace
}  // namespace korvo::http
