// The HTTPS server both services run on: one blocking `serve` call, plain value types for
// requests and responses, JSON error rendering and a small path router.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace korvo::http {

using Headers = std::vector<std::pair<std::string, std::string>>;

struct Request {
  std::string method;                        // "GET", "POST", ...
  std::string target;                        // as sent: path and query
  std::string path;                          // the target before "?", still percent-encoded
  std::map<std::string, std::string> query;  // decoded; a repeated name keeps its first value
  Headers headers;                           // as sent
  std::string body;
  // Where the body is instead, for routes that keep large bodies out of memory; the file is
  // removed once the answer is made.
  std::filesystem::path body_file;
  std::string remote;  // peer address, for logs and rate limits

  // The first header of that name, compared case-insensitively; "" when absent.
  [[nodiscard]] std::string header(std::string_view name) const;
  [[nodiscard]] bool has_header(std::string_view name) const;
};

struct Response {
  unsigned status = 200;
  Headers headers;  // Content-Length is always set by the server from `body`
  std::string body;
  // Sent this long after it is made. The wait is a timer on the connection and holds no
  // thread, so a client that repeats a refused request as soon as it is answered (a sign-in
  // over its limit) gets no more than one answer per delay and costs next to nothing meanwhile.
  std::chrono::milliseconds delay{0};

  void set_header(std::string name, std::string value);
};

// A JSON body with Content-Type "application/json".
Response json(unsigned status, const nlohmann::json& body);
// {"error": message} plus any fields of `extra` (e.g. "code", "needVerify"). The message is
// shown to users as it stands, so it must never carry paths, SQL or exception texts.
Response error(unsigned status, std::string_view message,
               const nlohmann::json& extra = nlohmann::json::object());
// 204 without a body.
Response no_content();

// Thrown by a handler to answer with `error(status, message, extra)`; anything else a
// handler throws becomes a 500 "Internal server error" and is logged on the server only.
class Error : public std::runtime_error {
 public:
  Error(unsigned status, const std::string& message,
        nlohmann::json extra = nlohmann::json::object())
      : std::runtime_error(message), status_(status), extra_(std::move(extra)) {}
  [[nodiscard]] unsigned status() const { return status_; }
  [[nodiscard]] const nlohmann::json& extra() const { return extra_; }
  [[nodiscard]] Response response() const { return error(status_, what(), extra_); }

 private:
  unsigned status_;
  nlohmann::json extra_;
};

using Handler = std::function<Response(const Request&)>;

// What the server decides from a request's head (method, target, headers; no body yet):
// an answer that ends it at once, or how large a body it takes and where the body goes.
struct Admission {
  std::optional<Response> refusal;  // sent without reading the body, then the connection closes
  std::uint64_t body_limit = 0;     // a larger body gets 413 {"error": ...}
  bool body_to_file = false;        // the body is written to `Request::body_file`
  bool heavy = false;               // the handler runs on the heavy pool (`heavy_threads`)
  // Sent in place of the handler's answer once the body is read; unlike `refusal`, the
  // connection stays open.
  std::optional<Response> answer{};
};
using Admit = std::function<Admission(const Request& head)>;

// The admission check runs on the I/O thread that read the head, which saves two thread
// switches per request. A check that would have to wait (a network fetch, or another
// thread's) throws this instead when `on_io_thread()`; the server then runs it again on a
// worker.
class WouldBlock : public std::exception {
 public:
  [[nodiscard]] const char* what() const noexcept override { return "would block"; }
};
bool on_io_thread();

struct ServerOptions {
  std::string address = "localhost";  // both loopbacks; or one literal IPv4/IPv6 address
  std::uint16_t port = 0;
  std::string cert_file;  // PEM certificate chain
  std::string key_file;   // PEM private key
  std::uint64_t body_limit = 1024ULL * 1024;
  Admit admit;  // replaces `body_limit` when set
  // Connections beyond this many are closed as they come, before any TLS work.
  std::size_t max_connections = 1024;
  // Threads that read and write connections; handlers run on `threads` others, so a slow
  // handler never stops the server from reading requests and answering the ones done.
  unsigned io_threads = 2;
  unsigned threads = 2;
  // Handlers of requests admitted as heavy (a password check costs ~200 ms of CPU) run on this
  // many threads of their own, so a burst of them queues behind itself and never takes every
  // worker; 0 runs them with the rest.
  unsigned heavy_threads = 0;
  std::filesystem::path temp_dir;  // for bodies kept in files; the system's when empty
};

// Listens with TLS and answers every request through `handler` (keep-alive, HTTP/1.1) until
// SIGINT or SIGTERM. Malformed requests get 400, oversized ones 413, handler failures 500,
// always as JSON. Throws std::runtime_error when it cannot start (address in use, bad cert).
void serve(const ServerOptions& options, const Handler& handler);

// Decodes %XX escapes; "+" stays "+" unless `plus_as_space`. Returns nullopt for a bad
// escape or a decoded NUL.
std::optional<std::string> percent_decode(std::string_view text, bool plus_as_space = false);

// The parameters of a query string ("a=1&b=x%20y"), decoded; a repeated name keeps its
// first value and a malformed pair is left out.
std::map<std::string, std::string> parse_query(std::string_view query);

// Path parameters of a matched route, percent-decoded.
using Params = std::map<std::string, std::string, std::less<>>;
using RouteHandler = std::function<Response(const Request&, const Params&)>;

// Routes by method and a path pattern of literal segments and "{name}" parameters, e.g.
// "/notes/{id}/versions/{versionId}". The first registered match wins, so register literal
// routes ("/notes/trash") before parameter routes ("/notes/{id}").
class Router {
 public:
  // Returns the route's index, which `find` answers with.
  std::size_t add(std::string method, std::string_view pattern, RouteHandler handler);

  // The index of the route `dispatch` would call for this method and path; nullopt when none
  // would (no match, or only another method's).
  [[nodiscard]] std::optional<std::size_t> find(std::string_view method,
                                                std::string_view path) const;

  // The response of the matching route; 405 when only the method differs; nullopt when no
  // pattern matches `path` (a path relative to wherever the router is mounted).
  [[nodiscard]] std::optional<Response> dispatch(const Request& request,
                                                 std::string_view path) const;

 private:
  struct Route {
    std::string method;
    std::vector<std::string> segments;  // "{name}" marks a parameter
    RouteHandler handler;
  };
  std::vector<Route> routes_;
};

}  // namespace korvo::http
