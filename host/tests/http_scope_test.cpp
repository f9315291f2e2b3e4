/*
 * Checks in_http_scope on URLs produced by parse_url: https passes on any host and port, including
 * IPv6 literals and uppercase input. http (even on port 443), file, data, websocket, ftp and
 * custom schemes are outside the scope.
 */
#include "core/http_scope.h"

#include <gtest/gtest.h>

#include <vector>

namespace korvo {
namespace {

TEST(HttpScope, OnlyHttpsOnAnyHostAndPort) {
  const std::vector<std::pair<const char*, bool>> cases{
      {"https://localhost:7444/c/api/notes", true},
      {"https://notes.example/", true},
      {"https://[::1]:8443/", true},
      {"HTTPS://Notes.Example/", true},
      {"http://localhost:7444/", false},
      {"http://notes.example:443/", false},
      {"file:///etc/passwd", false},
      {"data:text/plain,hi", false},
      {"korvo://localhost/index.html", false},
      {"app.korvonote://auth/callback", false},
      {"wss://notes.example/", false},
      {"ftp://notes.example/", false},
      {"https:notes.example", true},  // read by the URL rules as https://notes.example/
  };
  for (const auto& [input, expected] : cases) {
    const auto url = parse_url(input);
    // A refused parse counts as outside the scope, and the short-circuit keeps an empty result
    // from being dereferenced.
    EXPECT_EQ(url && in_http_scope(*url), expected) << input;
  }
}

}  // namespace
}  // namespace korvo
