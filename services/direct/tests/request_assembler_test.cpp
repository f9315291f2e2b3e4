/*
 * Drives RequestAssembler with client frames sealed under fixed secrets for one session and one
 * request. The helpers follow the order the assembler expects: the head is sequence 1, and chunks
 * follow from sequence 2 with indexes from 0, each carrying base64url data. take yields a request
 * only once the announced body is complete, which for a zero length is the head itself. The tests
 * cover that path, dropping a refused body, and refusing frames that break the order or the
 * length.
 */
#include "korvo/direct/request_assembler.h"

#include <gtest/gtest.h>

#include "korvo/base64url.h"
#include "korvo/direct/server_handshake.h"

namespace korvo::direct {
namespace {

using nlohmann::json;

const std::string kSession = "0f0e0d0c-0b0a-0908-0706-050403020100";
const std::string kRequest = "10203040-5060-7080-90a0-b0c0d0e0f000";

// Only the client-to-server key and nonce are filled in, the two that seal_frame uses below.
SessionSecrets secrets() {
  SessionSecrets s;
  s.app_c2s = std::string(32, 'k');
  s.nonce_c2s = std::string(12, 'n');
  return s;
}

json frame(std::int64_t sequence, FrameType type, const json& inner) {
  return seal_frame(secrets().app_c2s, secrets().nonce_c2s, {kSession, sequence, type, kRequest},
                    inner.dump());
}

json head(std::size_t length) {
  return frame(1, FrameType::kRequestHead,
               {{"method", "PUT"},
                {"pathAndQuery", "/c/notes/1"},
                {"headers", {{"content-type", "text/plain"}}},
                {"contentLength", length}});
}

json chunk(std::int64_t sequence, int index, bool final, std::string_view data) {
  return frame(sequence, FrameType::kRequestChunk,
               {{"index", index}, {"final", final}, {"data", base64url::encode(data)}});
}

TEST(DirectRequestAssembler, CompletesABodilessRequestWithItsHead) {
  RequestAssembler assembler(kSession, secrets());
  const auto request = assembler.take(head(0));
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->method, "PUT");
  EXPECT_EQ(request->headers.at("content-type"), "text/plain");
  // Once a zero-length request is complete, any further chunk is refused.
  EXPECT_THROW(assembler.take(chunk(2, 0, true, "")), ProtocolBreak);
}

TEST(DirectRequestAssembler, JoinsChunksInOrder) {
  RequestAssembler assembler(kSession, secrets());
  EXPECT_FALSE(assembler.take(head(5)).has_value());
  EXPECT_FALSE(assembler.take(chunk(2, 0, false, "abc")).has_value());
  const auto request = assembler.take(chunk(3, 1, true, "de"));
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->body, "abcde");
  EXPECT_EQ(request->request_id, kRequest);
}

TEST(DirectRequestAssembler, ShowsTheHeadFirstAndDropsTheBodyOfARefusedRequest) {
  RequestAssembler assembler(kSession, secrets());
  EXPECT_FALSE(assembler.take(head(5)).has_value());
  ASSERT_TRUE(assembler.head().has_value());
  EXPECT_EQ(assembler.head()->path_and_query, "/c/notes/1");
  EXPECT_EQ(assembler.content_length(), 5U);
  // Next, index 1 arrives where index 0 is due, and it is refused despite the discard.
  assembler.discard_body();
  // Still taken in order and checked against the length, but not kept.
  EXPECT_THROW(assembler.take(chunk(2, 1, false, "abc")), ProtocolBreak);
  RequestAssembler dropping(kSession, secrets());
  dropping.take(head(5));
  dropping.discard_body();
  // Chunks still move the assembler along, and the request completes at the final chunk with an
  // empty body.
  EXPECT_FALSE(dropping.take(chunk(2, 0, false, "abc")).has_value());
  const auto request = dropping.take(chunk(3, 1, true, "de"));
  ASSERT_TRUE(request.has_value());
  EXPECT_EQ(request->body, "");
}

TEST(DirectRequestAssembler, RefusesChunksThatBreakTheOrderOrTheLength) {
  // Each case follows head(3) on a fresh assembler. The four cases are sequence 3 where 2 is due,
  // index 1 where 0 is due, four bytes against three announced, and a final chunk after only two
  // bytes.
  const std::vector<std::pair<const char*, json>> bad = {
      {"sequence skipped", chunk(3, 0, true, "abc")},
      {"index skipped", chunk(2, 1, true, "abc")},
      {"longer than announced", chunk(2, 0, true, "abcd")},
      {"final before the length", chunk(2, 0, true, "ab")},
  };
  for (const auto& [name, frame] : bad) {
    RequestAssembler assembler(kSession, secrets());
    assembler.take(head(3));
    EXPECT_THROW(assembler.take(frame), ProtocolBreak) << name;
  }
}

}  // namespace
}  // namespace korvo::direct
