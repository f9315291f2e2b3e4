// The NAS's Direct door: WebSocket sessions over TLS on the session path, each carrying one
// request through the handshake, the SessionAuth checks and encrypted frames. Plain HTTPS
// requests on the same port (the service probe) are answered by a handler of their own.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "korvo/direct/identity.h"
#include "korvo/direct/request_assembler.h"
#include "korvo/direct/server_handshake.h"
#include "korvo/direct/session_auth.h"
#include "korvo/http_server.h"

namespace korvo::direct {

using Dispatch = std::function<http::Response(const DirectCaller&, DirectRequest&&)>;
// Judges a request from its head (body empty) and announced body length before any of the
// body is kept: an answer refuses it (its body is then read and dropped), nothing lets it in.
using AdmitHead = std::function<std::optional<http::Response>(
    const DirectCaller&, const DirectRequest& head, std::size_t content_length)>;

// Faults a test build of the door can play, each breaking one step of the protocol the way a
// faulty or hostile NAS would, so that the client's refusals run against the real server.
enum class Fault {
  none,
  bad_signature,       // ServerHello signed over another transcript
  wrong_key_id,        // ServerHello names another signing key
  wrong_version,       // ServerHello speaks another protocol version
  tampered_accept,     // SessionAccept over another acceptance input
  out_of_order,        // the response chunk arrives with a sequence ahead of its turn
  chunk_index,         // the response chunk carries index 1 where 0 is due
  bad_ciphertext,      // the response head does not decrypt
  close_mid_response,  // the session closes after the response head
  slow_response,       // the response waits 15 s (for aborts and status re-checks)
  // Played by a public service's control endpoints rather than a NAS's door:
  status_expired,         // instance statuses that expired long ago
  status_wrong_audience,  // instance statuses for another audience
  status_unknown_kid,     // instance statuses under a key id the key set never lists
};

struct SessionServerOptions {
  std::string address = "localhost";
  std::uint16_t port = 0;
  std::string cert_file;
  std::string key_file;
  unsigned threads = 2;  // I/O threads; requests run on as many more
  std::size_t max_body = 512ULL * 1024 * 1024;
  Fault fault = Fault::none;
};

struct SessionSetup {
  const NasIdentity& identity;
  InstanceIdentity instance;
  NasIdentityClaims claims;
  KeyLookup keys;
  AdmitHead admit;
  Dispatch dispatch;
  http::Handler plain;
};

class SessionServer {
 public:
  // Listens at once; throws std::runtime_error when it cannot (port taken, bad certificate).
  SessionServer(const SessionServerOptions& options, SessionSetup setup);
  ~SessionServer();
  SessionServer(const SessionServer&) = delete;
  SessionServer& operator=(const SessionServer&) = delete;

  // Serves on background threads until `stop` or destruction.
  void start();
  void stop();

 private:
  struct State;
  std::unique_ptr<State> state_;
};

}  // namespace korvo::direct
