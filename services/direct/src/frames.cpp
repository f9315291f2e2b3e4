/*
 * Seals and opens the encrypted frames of a Direct session. A frame's AES-GCM IV comes from a base
 * nonce and its sequence number. Its associated data binds the session id, sequence, type and
 * request id, so a frame moved to another place fails to decrypt. open_client_frame first matches
 * the frame's routing fields to the route the caller expects next, then decrypts with the
 * client-to-server key. seal_response sends the head at sequence 1, then chunks at sequences 2 and
 * up, with indexes from 0.
 */
#include "korvo/direct/frames.h"

#include "korvo/base64url.h"
#include "korvo/direct/server_handshake.h"
#include "korvo/direct/transcript.h"

namespace korvo::direct {
namespace {

// Both ids go in as their 16-byte UUID form; uuid_bytes throws std::invalid_argument for an id
// that is not a UUID.
std::string associated_data(const FrameRoute& route) {
  return frame_associated_data(uuid_bytes(route.session_id), route.sequence,
                               static_cast<std::uint8_t>(route.type), uuid_bytes(route.request_id));
}

}  // namespace

nlohmann::json seal_frame(std::string_view key, std::string_view base_nonce,
                          const FrameRoute& route, std::string_view plaintext) {
  // The sequence sets the IV counter, so each sequence under one key gets its own IV.
  const auto sealed =
      aes_gcm_seal(key, message_iv(base_nonce, static_cast<std::uint64_t>(route.sequence)),
                   associated_data(route), plaintext);
  return {{"sessionId", route.session_id},
          {"sequence", route.sequence},
          {"type", static_cast<int>(route.type)},
          {"requestId", route.request_id},
          {"ciphertext", base64url::encode(sealed)}};
}

nlohmann::json open_client_frame(const nlohmann::json& frame, const SessionSecrets& secrets,
                                 const FrameRoute& expected) {
  // The match uses JSON equality, so a sequence sent as a string or another type number does not
  // match the expected value.
  const auto matches = [&](const char* name, const nlohmann::json& value) {
    const auto it = frame.find(name);
    return it != frame.end() && *it == value;
  };
  if (!frame.is_object() || !matches("sessionId", expected.session_id) ||
      !matches("sequence", expected.sequence) ||
      !matches("type", static_cast<int>(expected.type)) ||
      !matches("requestId", expected.request_id) || !frame.contains("ciphertext") ||
      !frame["ciphertext"].is_string())
    throw ProtocolBreak("frame out of place");
  const auto sealed = base64url::decode(frame["ciphertext"].get<std::string>());
  if (!sealed) throw ProtocolBreak("ciphertext is not base64url");
  // The IV and associated data come from the expected route, whose fields the frame was just shown
  // to match.
  const auto plain = aes_gcm_open(
      secrets.app_c2s, message_iv(secrets.nonce_c2s, static_cast<std::uint64_t>(expected.sequence)),
      associated_data(expected), *sealed);
  if (!plain) throw ProtocolBreak("frame does not decrypt");
  // With exceptions off, bad JSON parses to a discarded value, which is not an object and so fails
  // the next check.
  auto inner = nlohmann::json::parse(*plain, nullptr, false);
  if (!inner.is_object()) throw ProtocolBreak("inner message is not an object");
  return inner;
}

std::vector<nlohmann::json> seal_response(
    const SessionSecrets& secrets, std::string_view session_id, std::string_view request_id,
    int status, const std::vector<std::pair<std::string, std::string>>& headers,
    std::string_view body, std::size_t chunk_size) {
  std::vector<nlohmann::json> frames;
  FrameRoute route{std::string(session_id), 1, FrameType::kResponseHead, std::string(request_id)};
  nlohmann::json header_pairs = nlohmann::json::array();
  // Headers go out as an array of [name, value] pairs, which keeps their order and any repeated
  // names.
  for (const auto& [name, value] : headers) header_pairs.push_back({name, value});
  const nlohmann::json head = {{"status", status}, {"headers", header_pairs}};
  frames.push_back(seal_frame(secrets.app_s2c, secrets.nonce_s2c, route, head.dump()));

  route.type = FrameType::kResponseChunk;
  std::size_t offset = 0;
  int index = 0;
  // A do-while so that an empty body still yields one empty chunk marked final. For example, a
  // 10-byte body with chunk_size 4 gives chunks of 4, 4 and 2 bytes at sequences 2, 3 and 4, with
  // indexes 0, 1 and 2; only the last is final.
  do {
    const auto part = body.substr(offset, chunk_size);
    offset += part.size();
    ++route.sequence;
    const nlohmann::json chunk = {
        {"index", index++}, {"final", offset >= body.size()}, {"data", base64url::encode(part)}};
    frames.push_back(seal_frame(secrets.app_s2c, secrets.nonce_s2c, route, chunk.dump()));
  } while (offset < body.size());
  return frames;
}

}  // namespace korvo::direct
