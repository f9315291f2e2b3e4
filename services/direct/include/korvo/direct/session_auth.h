// The NAS's check of a SessionAuth: the Direct access token, the DPoP proof made for this
// session's server nonce, and the signed instance status, all bound to this instance, this
// handshake and one account. Anything amiss is a ProtocolBreak.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>

#include "korvo/direct/server_handshake.h"
#include "korvo/direct/tokens.h"

namespace korvo::direct {

// The NAS's own registered identity, as the status token names it.
struct NasIdentityClaims {
  std::string instance_id;
  std::string hostname;
  std::int32_t key_version = 0;
  std::string signing_jkt;
  std::string agreement_jkt;
};

struct DirectCaller {
  std::string account;
  std::string token_jti;
  std::string thumbprint;
  bool can_read = false;
  bool can_write = false;
  bool email_verified = false;
};

inline constexpr std::string_view kSessionPath = "/.well-known/korvo-direct/v2/session";

DirectCaller check_session_auth(const nlohmann::json& auth, const ServerHelloResult& hello,
                                const NasIdentityClaims& nas, const KeyLookup& keys,
                                std::int64_t now);

}  // namespace korvo::direct
