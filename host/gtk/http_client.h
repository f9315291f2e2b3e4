// The host HTTP client: libcurl transfers on one worker thread (curl multi), so the window
// never waits for the network. Results come back to the user-interface thread; response
// bodies stream to the page through the private scheme instead of travelling in messages.
#pragma once

#include <gio/gio.h>
#include <webkit/webkit.h>

#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <string_view>

#include "core/command_dispatch.h"
#include "gtk/page_bridge.h"

namespace korvo::gtk {

// Where the page reads a response body: the host's origin followed by this and the body id.
inline constexpr std::string_view kHttpBodyPath = "/__host/http/";

class HttpClient {
 public:
  // `ca_file`: a certificate authority trusted beside the system's (the local services' CA),
  // or empty.
  explicit HttpClient(std::string ca_file);
  ~HttpClient();
  HttpClient(const HttpClient&) = delete;
  HttpClient& operator=(const HttpClient&) = delete;

  // Everything below runs on the user-interface thread.
  std::uint64_t open(HttpRequest request);
  // Starts the request; `reply` gets the response head (its body id is the request id) or
  // the failure's text.
  void send(std::uint64_t id, ReplyFn reply);
  void cancel(std::uint64_t id);
  void cancel_body(std::uint64_t id);

  // Answers the page's request for a response body (kHttpBodyPath and the body id) with a
  // stream that ends with the transfer, or fails with it. False for any other path. A request
  // that is not `from_host_page` is refused.
  bool answer_body(WebKitURISchemeRequest* request, bool from_host_page);

  // The response body of a sent request as a stream (full reference), once; null when the
  // body is gone or was never there.
  GInputStream* take_body_stream(std::uint64_t id);

 private:
  struct Worker;

  std::map<std::uint64_t, HttpRequest> opened_;
  std::uint64_t next_id_ = 1;
  std::unique_ptr<Worker> worker_;
};

}  // namespace korvo::gtk
