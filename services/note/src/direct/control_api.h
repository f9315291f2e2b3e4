// The public note service's Direct endpoints under the API base: discovery of the instances
// assigned to the caller, their signed status, the key set that signs it, and the exchange
// of a note access token for a DPoP-bound Direct access token (a single-use nonce first).
#pragma once

#include <chrono>
#include <filesystem>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>

#include "auth.h"
#include "direct/instance_registry.h"
#include "korvo/crypto.h"
#include "korvo/direct/session_server.h"
#include "korvo/http_server.h"

namespace korvo::note::direct {

// Nonces handed out for token requests and proof ids already seen.
class ProofLedger {
 public:
  static constexpr std::int64_t kNonceLifetime = 120;
  static constexpr std::int64_t kJtiMemory = 600;  // covers the ±300 s `iat` window

  std::string issue_nonce(const std::string& thumbprint, const std::string& account,
                          std::int64_t now);
  // True when the nonce was issued for this key and account less than 120 s ago; a nonce
  // is spent by its first use, whatever the outcome.
  bool spend_nonce(const std::string& nonce, const std::string& thumbprint,
                   const std::string& account, std::int64_t now);
  // False when the proof id was seen before.
  bool first_use_of_jti(const std::string& jti, std::int64_t now);

 private:
  struct Pending {
    std::string thumbprint;
    std::string account;
    std::int64_t expires = 0;
  };
  void forget_expired(std::int64_t now);
  std::mutex mutex_;
  std::unordered_map<std::string, Pending> nonces_;
  std::unordered_map<std::string, std::int64_t> jtis_;
};

class ControlApi {
 public:
  // `api_base`: the path the note API is mounted at ("/c/api"), for the proofs' `htu`.
  // `fault`: the test build's spoiled instance statuses (korvo-note-faults only).
  ControlApi(TokenVerifier& verifier, InstanceRegistry& registry,
             const std::filesystem::path& key_file, std::string api_base,
             korvo::direct::Fault fault = korvo::direct::Fault::none);

  static bool handles(std::string_view path) { return path.starts_with("/direct/"); }
  // Requests here carry small JSON bodies at most.
  [[nodiscard]] static http::Admission admit();
  [[nodiscard]] http::Response handle(const http::Request& request, std::string_view path);

 private:
  http::Response instances(const http::Request& request);
  http::Response status(const http::Request& request, const std::string& id);
  http::Response nonce(const http::Request& request);
  http::Response token(const http::Request& request);
  [[nodiscard]] http::Response key_set() const;
  [[nodiscard]] std::string status_token(const InstanceRecord& instance) const;

  TokenVerifier& verifier_;
  InstanceRegistry& registry_;
  crypto::EcKey key_;
  std::string kid_;
  std::string api_base_;
  korvo::direct::Fault fault_;
  ProofLedger ledger_;
  http::Router router_;
};

}  // namespace korvo::note::direct
