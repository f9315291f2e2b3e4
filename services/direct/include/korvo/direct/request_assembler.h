// Gathers the one request of a Direct session from its head and body chunks, in order.
#pragma once

#include <map>
#include <optional>
#include <string>

#include "korvo/direct/frames.h"

namespace korvo::direct {

struct DirectRequest {
  std::string request_id;
  std::string method;
  std::string path_and_query;
  std::map<std::string, std::string> headers;
  std::string body;
};

class RequestAssembler {
 public:
  // A head announcing a body longer than `max_body` is refused.
  RequestAssembler(std::string session_id, SessionSecrets secrets,
                   std::size_t max_body = 512ULL * 1024 * 1024)
      : session_id_(std::move(session_id)), secrets_(std::move(secrets)), max_body_(max_body) {}

  // The whole request once its last frame is in; throws ProtocolBreak for a frame out of
  // order, a malformed inner message, a body that does not match its length, or any frame
  // after the request is complete.
  std::optional<DirectRequest> take(const nlohmann::json& frame);

  // The request's head (its body empty) and announced body length, once the head is in.
  [[nodiscard]] const std::optional<DirectRequest>& head() const { return head_; }
  [[nodiscard]] std::size_t content_length() const { return content_length_; }

  // The body's chunks are still taken in order and checked, but no longer kept: the request
  // was answered from its head.
  void discard_body() { discarding_ = true; }

 private:
  std::string session_id_;
  SessionSecrets secrets_;
  std::size_t max_body_;
  std::optional<DirectRequest> request_;
  std::optional<DirectRequest> head_;
  std::size_t content_length_ = 0;
  std::size_t received_ = 0;
  bool discarding_ = false;
  std::int64_t next_sequence_ = 1;
  int next_index_ = 0;
  bool complete_ = false;
};

}  // namespace korvo::direct
