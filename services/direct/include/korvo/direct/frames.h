// Application frames on the NAS side: opening the client's request frames in strict order
// and sealing a response as a head and chunks, the last one always marked final.
#pragma once

#include <cstdint>
#include <nlohmann/json.hpp>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "korvo/direct/session_crypto.h"

namespace korvo::direct {

enum class FrameType : std::uint8_t {
  kRequestHead = 1,
  kRequestChunk = 2,
  kResponseHead = 3,
  kResponseChunk = 4
};

struct FrameRoute {
  std::string session_id;
  std::int64_t sequence = 0;
  FrameType type = FrameType::kRequestHead;
  std::string request_id;
};

// The outer frame carrying `plaintext` sealed with `key` and the IV from `base_nonce`.
nlohmann::json seal_frame(std::string_view key, std::string_view base_nonce,
                          const FrameRoute& route, std::string_view plaintext);

// The inner message of a client frame, which must follow `expected` exactly; throws
// ProtocolBreak for a frame out of place or one that does not decrypt.
nlohmann::json open_client_frame(const nlohmann::json& frame, const SessionSecrets& secrets,
                                 const FrameRoute& expected);

// The response head (sequence 1) and its body in chunks of `chunk_size` bytes; an empty body
// still ends with one empty chunk marked final.
std::vector<nlohmann::json> seal_response(
    const SessionSecrets& secrets, std::string_view session_id, std::string_view request_id,
    int status, const std::vector<std::pair<std::string, std::string>>& headers,
    std::string_view body, std::size_t chunk_size);

}  // namespace korvo::direct
