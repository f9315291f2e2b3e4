/*
 * Checks frame sealing and opening with fixed session secrets and a fixed route. One test pins the
 * ciphertext of a known request head. Another shows a client frame refused under a different
 * sequence or with altered ciphertext. The last opens seal_response output by hand, using
 * message_iv and frame_associated_data, to check how a response is split into a head and numbered
 * chunks.
 */
#include "korvo/direct/frames.h"

#include <gtest/gtest.h>

#include "korvo/base64url.h"
#include "korvo/direct/server_handshake.h"
#include "korvo/direct/transcript.h"

namespace korvo::direct {
namespace {

using nlohmann::json;

// Reads two hex digits at a time; a trailing odd digit is ignored.
std::string unhex(std::string_view hex) {
  std::string out;
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2)
    out += static_cast<char>(std::stoi(std::string(hex.substr(i, 2)), nullptr, 16));
  return out;
}

constexpr std::string_view kSession = "0f0e0d0c-0b0a-0908-0706-050403020100";
constexpr std::string_view kRequest = "10203040-5060-7080-90a0-b0c0d0e0f000";

SessionSecrets secrets() {
  SessionSecrets s;
  s.app_c2s = unhex("73fcb6501edf74287e219837697a0c271c0b19b3e9504d84721a11952b654a48");
  s.nonce_c2s = unhex("6a181a5e237ff326d6c0831f");
  s.app_s2c = unhex("3ec64a3ebc8794eebd611fe3661116143c6e4a21a2f8a36ea87ffa5456ab52fd");
  s.nonce_s2c = unhex("c72f5fe45bd6a6f09dc04fed");
  return s;
}

// The route of the first frame of a request: the session, sequence 1, the head type and the
// request id.
const FrameRoute kHeadRoute{std::string(kSession), 1, FrameType::kRequestHead,
                            std::string(kRequest)};

TEST(DirectFrames, SealsTheWebClientsFixedFrameToTheSameCiphertext) {
  const auto frame = seal_frame(
      secrets().app_c2s, secrets().nonce_c2s, kHeadRoute,
      R"({"method":"GET","pathAndQuery":"/c/notes?x=1","headers":{},"contentLength":0})");
  // The ciphertext is pinned, so any change to the key, the nonce, the associated data or the JSON
  // text makes this check fail.
  EXPECT_EQ(frame["ciphertext"],
            "6Ad1l3C7CuFbB9K5e0mU9ICnV2hLnhndlVhOeneD0Ve_ZCw1M2ef6r1oC_1kS_rRuiqUHZKr0mzr7-"
            "DxIzCy3IDpXA8Eq9RzcCTgUw842R86WcV5yHoXIDXTR_sj");
  EXPECT_EQ(open_client_frame(frame, secrets(), kHeadRoute)["pathAndQuery"], "/c/notes?x=1");
}

TEST(DirectFrames, RefusesAClientFrameOutOfPlace) {
  const auto frame = seal_frame(secrets().app_c2s, secrets().nonce_c2s, kHeadRoute, "{}");
  auto later = kHeadRoute;
  later.sequence = 2;
  EXPECT_THROW(open_client_frame(frame, secrets(), later), ProtocolBreak);
  // Rewriting the frame's own sequence to match the route does not help, because the frame was
  // sealed under sequence 1.
  auto moved = frame;
  moved["sequence"] = 2;
  EXPECT_THROW(open_client_frame(moved, secrets(), later), ProtocolBreak);
  auto tampered = frame;
  // Forty bytes of 'x' were never sealed under these secrets, so the GCM tag check fails.
  tampered["ciphertext"] = base64url::encode(std::string(40, 'x'));
  EXPECT_THROW(open_client_frame(tampered, secrets(), kHeadRoute), ProtocolBreak);
}

std::vector<json> opened(const std::vector<json>& frames) {
  std::vector<json> inner;
  for (const auto& frame : frames) {
    const auto sequence = frame["sequence"].get<std::int64_t>();
    const auto type = static_cast<std::uint8_t>(frame["type"].get<int>());
    // Each frame is opened with an IV built from the server nonce and the frame's sequence, and
    // with associated data binding session, sequence, type and request. This also pins the layout
    // that seal_response uses.
    const auto plain = aes_gcm_open(
        secrets().app_s2c, message_iv(secrets().nonce_s2c, static_cast<std::uint64_t>(sequence)),
        frame_associated_data(uuid_bytes(kSession), sequence, type, uuid_bytes(kRequest)),
        *base64url::decode(frame["ciphertext"].get<std::string>()));
    EXPECT_TRUE(plain.has_value());
    inner.push_back(json::parse(plain.value_or("null")));
  }
  return inner;
}

TEST(DirectFrames, EndsEveryResponseWithAFinalChunk) {
  const auto empty = opened(seal_response(secrets(), kSession, kRequest, 204, {}, "", 4));
  ASSERT_EQ(empty.size(), 2U);
  // A bodiless response still gets one chunk: index 0, final, with empty data.
  EXPECT_EQ(empty[0], (json{{"status", 204}, {"headers", json::array()}}));
  EXPECT_EQ(empty[1], (json{{"index", 0}, {"final", true}, {"data", ""}}));

  // Ten bytes in chunks of four give "abcd", "efgh" and "ij", so the response is a head plus three
  // chunks, and the last chunk has index 2.
  const auto body = opened(seal_response(secrets(), kSession, kRequest, 200,
                                         {{"content-type", "text/plain"}}, "abcdefghij", 4));
  ASSERT_EQ(body.size(), 4U);
  EXPECT_EQ(body[0]["headers"], (json::array({json::array({"content-type", "text/plain"})})));
  EXPECT_EQ(body[3], (json{{"index", 2}, {"final", true}, {"data", base64url::encode("ij")}}));
  EXPECT_EQ(body[1]["final"], false);
}

}  // namespace
}  // namespace korvo::direct
