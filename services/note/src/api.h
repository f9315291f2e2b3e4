// The note API: every endpoint under the API base, mapped onto the note service. Requests are
// authorised per route (read or write access) from their head, before their body is read,
// and each route takes bodies up to its own limit.
#pragma once

#include <cstdint>
#include <string_view>
#include <vector>

#include "auth.h"
#include "korvo/http_server.h"
#include "note_service.h"

namespace korvo::note {

// Largest bodies: JSON requests (a whole note), and imports, which are kept in a file.
inline constexpr std::uint64_t kJsonLimit = 16ULL * 1024 * 1024;
inline constexpr std::uint64_t kImportLimit = 512ULL * 1024 * 1024;

class NoteApi {
 public:
  NoteApi(NoteService& notes, TokenVerifier& verifier, std::uint64_t upload_limit);

  // Decides from the head of a request under the API base whether it may go on (its token
  // and scope) and how large a body its route takes.
  [[nodiscard]] http::Admission admit(const http::Request& head, std::string_view path) const;

  // Answers a request whose `path` is relative to the API base ("/notes/…").
  [[nodiscard]] http::Response handle(const http::Request& request, std::string_view path) const;

  // While one lives, requests on this thread are taken as made by `who`, a caller the Direct
  // door established from its own tokens, instead of by their Authorization header; scopes
  // and the verified-email rule still apply.
  class CallerScope {
   public:
    explicit CallerScope(const Principal& who);
    ~CallerScope();
    CallerScope(const CallerScope&) = delete;
    CallerScope& operator=(const CallerScope&) = delete;
  };

 private:
  enum class Access { none, read, write };
  enum class Body { none, json, upload, import };
  using Action =
      std::function<http::Response(const Principal&, const http::Request&, const http::Params&)>;
  void on(const char* method, std::string_view pattern, Access access, Action action);
  [[nodiscard]] Principal authorize(const http::Request& request, Access access) const;

  NoteService& notes_;
  TokenVerifier& verifier_;
  std::uint64_t upload_limit_;
  http::Router router_;
  std::vector<std::pair<Access, Body>> rules_;  // by route index
};

}  // namespace korvo::note
