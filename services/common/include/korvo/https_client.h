// A minimal HTTPS GET for server-to-server calls (the note service fetching the authority's
// signing keys). Verifies the peer against one CA file and the host name; no redirects.
#pragma once

#include <chrono>
#include <string>

namespace korvo::http {

struct ClientResponse {
  unsigned status = 0;
  std::string body;
};

// Throws std::runtime_error on a bad URL, a connection or TLS failure, or a time-out.
ClientResponse https_get(const std::string& url, const std::string& ca_file,
                         std::chrono::milliseconds timeout = std::chrono::seconds(10));

}  // namespace korvo::http
