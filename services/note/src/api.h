// The note API: every endpoint under the API base, mapped onto the note service. Requests are
// authorised per route (read or write access) before the service sees them.
#pragma once

#include <cstdint>
#include <string_view>

#include "auth.h"
#include "korvo/http_server.h"
#include "note_service.h"

namespace korvo::note {

class NoteApi {
 public:
  NoteApi(NoteService& notes, TokenVerifier& verifier, std::uint64_t upload_limit);

  // Answers a request whose `path` is relative to the API base ("/notes/…").
  [[nodiscard]] http::Response handle(const http::Request& request, std::string_view path) const;

 private:
  enum class Access { none, read, write };
  using Action =
      std::function<http::Response(const Principal&, const http::Request&, const http::Params&)>;
  void on(const char* method, std::string_view pattern, Access access, Action action);
  [[nodiscard]] Principal authorize(const http::Request& request, Access access) const;

  NoteService& notes_;
  TokenVerifier& verifier_;
  std::uint64_t upload_limit_;
  http::Router router_;
};

}  // namespace korvo::note
