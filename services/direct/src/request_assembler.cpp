/*
 * Reassembles one encrypted Direct request from a stream of client frames: a head frame with
 * method, path, headers and declared length, then body chunks. Each frame is opened with the
 * session secrets against the expected session id, sequence, frame type and request id. The head
 * is therefore sequence 1, and chunks continue from 2. Malformed, reordered, oversized or overlong
 * input throws ProtocolBreak. take returns nullopt until the declared length has arrived, then
 * hands the request over once; any later frame is refused.
 */
#include "korvo/direct/request_assembler.h"

#include "korvo/base64url.h"
#include "korvo/direct/server_handshake.h"

namespace korvo::direct {
namespace {

// Reads a member of a decrypted frame and turns an absent member or a wrong JSON type into a
// ProtocolBreak that names the member, so callers never see nlohmann exceptions from here.
template <typename T>
T inner_member(const nlohmann::json& inner, const char* name) {
  const auto it = inner.find(name);
  if (it == inner.end()) throw ProtocolBreak(std::string("missing ") + name);
  try {
    return it->get<T>();
  } catch (const nlohmann::json::exception&) {
    throw ProtocolBreak(std::string("invalid ") + name);
  }
}

}  // namespace

std::optional<DirectRequest> RequestAssembler::take(const nlohmann::json& frame) {
  if (complete_) throw ProtocolBreak("frame after the request");
  if (!request_) {
    // A missing or non-string requestId becomes an empty string, which is still passed as part of
    // what the head frame is opened against.
    const auto request_id =
        frame.is_object() && frame.contains("requestId") && frame["requestId"].is_string()
            ? frame["requestId"].get<std::string>()
            : std::string();
    const auto head =
        open_client_frame(frame, secrets_, {session_id_, 1, FrameType::kRequestHead, request_id});
    DirectRequest request{
        .request_id = request_id,
        .method = inner_member<std::string>(head, "method"),
        .path_and_query = inner_member<std::string>(head, "pathAndQuery"),
        .headers = inner_member<std::map<std::string, std::string>>(head, "headers"),
        .body = {}};
    // The declared length is checked against max_body_ before any chunk is accepted, so an
    // oversized body is refused without reading it.
    content_length_ = inner_member<std::size_t>(head, "contentLength");
    if (content_length_ > max_body_) throw ProtocolBreak("request body is too large");
    // head_ keeps a copy without the body, which the caller uses to decide on admission while the
    // chunks are still arriving.
    head_ = request;
    request_ = std::move(request);
    next_sequence_ = 2;
  } else {
    const auto chunk = open_client_frame(
        frame, secrets_,
        {session_id_, next_sequence_++, FrameType::kRequestChunk, request_->request_id});
    // Chunk indexes must be strictly consecutive; one repeated or skipped index ends the session.
    if (inner_member<int>(chunk, "index") != next_index_++)
      throw ProtocolBreak("request chunks out of order");
    const auto data = base64url::decode(inner_member<std::string>(chunk, "data"));
    // Checks the running total, not each chunk: with a declared length of 10 and 8 bytes already
    // received, a 3-byte chunk gives 11 > 10 and throws.
    if (!data || received_ + data->size() > content_length_)
      throw ProtocolBreak("request body is invalid");
    received_ += data->size();
    // While discarding, bytes still count toward received_ so the framing rules keep applying, but
    // the body stays empty.
    if (!discarding_) request_->body += *data;
    if (inner_member<bool>(chunk, "final") && received_ != content_length_)
      throw ProtocolBreak("request body is shorter than its length");
    // A non-final chunk returns even when the length has been reached. For example, a 10-byte body
    // sent as one non-final chunk then needs a final chunk with empty data before it completes.
    if (!inner_member<bool>(chunk, "final")) return std::nullopt;
  }
  // Reached after the head or after a final chunk; the request completes only when the counted
  // bytes equal the declared length.
  if (received_ != content_length_) return std::nullopt;
  complete_ = true;
  return std::move(request_);
}

}  // namespace korvo::direct
