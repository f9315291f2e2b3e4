// The NAS's side of a Direct handshake, apart from the socket: it answers a ClientHello with
// a signed ServerHello, derives the session keys, opens the client's SessionAuth and seals
// the SessionAccept. Any message that breaks the protocol throws ProtocolBreak, on which
// the session closes with 1008.
#pragma once

#include <nlohmann/json.hpp>
#include <optional>
#include <stdexcept>
#include <string>

#include "korvo/crypto.h"
#include "korvo/direct/session_crypto.h"

namespace korvo::direct {

struct ProtocolBreak : std::runtime_error {
  using std::runtime_error::runtime_error;
};

struct InstanceIdentity {
  std::string instance_id;
  // Unset on a NAS that does not know its current epoch: the client's is taken, and the
  // session must then bind it through the signed status token.
  std::optional<std::int64_t> epoch;
  std::string hostname;
  std::int32_t key_version = 0;
  std::string signing_key_id;
};

struct ServerHelloResult {
  nlohmann::json server_hello;
  std::string transcript;
  std::string transcript_hash;
  std::string server_nonce_text;
  std::int64_t instance_epoch = 0;
  SessionSecrets secrets;
};

ServerHelloResult answer_client_hello(const nlohmann::json& client_hello,
                                      const InstanceIdentity& identity,
                                      const crypto::EcKey& signing_key,
                                      std::string_view agreement_scalar);

// The SessionAuth members, decrypted from a handshake ciphertext message.
nlohmann::json open_session_auth(const nlohmann::json& message, const ServerHelloResult& hello);

// The encrypted SessionAccept for an accepted SessionAuth.
nlohmann::json seal_session_accept(const ServerHelloResult& hello, const crypto::EcKey& signing_key,
                                   std::string_view account_id, std::string_view token_jti,
                                   std::string_view thumbprint, std::string_view session_id);

}  // namespace korvo::direct
