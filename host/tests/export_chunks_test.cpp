/*
 * Tests the handling of an export sent to the host in pieces. parse_export_chunk_call sorts an
 * argument string into a begin, chunk or finish call, into an error text for a malformed one, or
 * into nothing for the command's other forms. decode_export_base64 accepts only canonical padded
 * input. ExportChunkLedger is driven through open, take, written, may_finish and close to show the
 * order it requires: pieces are numbered from zero, and only one is in flight at a time.
 */
#include "core/export_chunks.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo {
namespace {

// Folds the three outcomes of parse_export_chunk_call (empty optional, error string, accepted
// call) into one string, so each table row below compares against a single expected text.
std::string error_of(std::string_view args) {
  const auto parsed = parse_export_chunk_call(args);
  if (!parsed) return "<not a chunked call>";
  const auto* error = std::get_if<std::string>(&*parsed);
  return error != nullptr ? *error : "<accepted>";
}

TEST(ExportChunks, ReadsTheThreeCalls) {
  const auto begin = parse_export_chunk_call(R"({"begin":true,"suggestedName":"korvonote.zip"})");
  ASSERT_TRUE(begin && std::holds_alternative<ExportChunkCall>(*begin));
  EXPECT_EQ(std::get<ExportBegin>(std::get<ExportChunkCall>(*begin)).suggested_name,
            "korvonote.zip");

  const auto chunk = parse_export_chunk_call(R"({"chunk":"UEsDBA==","index":3})");
  ASSERT_TRUE(chunk && std::holds_alternative<ExportChunkCall>(*chunk));
  const auto& piece = std::get<ExportChunk>(std::get<ExportChunkCall>(*chunk));
  EXPECT_EQ(piece.index, 3U);
  EXPECT_EQ(piece.bytes, std::string("PK\x03\x04", 4));

  const auto finish = parse_export_chunk_call(R"({"finish":true})");
  ASSERT_TRUE(finish && std::holds_alternative<ExportChunkCall>(*finish));
  EXPECT_TRUE(std::holds_alternative<ExportFinish>(std::get<ExportChunkCall>(*finish)));
}

TEST(ExportChunks, LeavesTheOtherFormsAndRefusesMalformedCalls) {
  const std::vector<std::pair<std::string, std::string>> cases{
      // The streamed export by address and the cancel are the command's other forms.
      {R"({"url":"https://x/export","suggestedName":"a.zip"})", "<not a chunked call>"},
      {R"({"cancel":true})", "<not a chunked call>"},
      {"[]", "<not a chunked call>"},
      {R"({"begin":true,"suggestedName":"../a.zip"})", "invalid file name"},
      {R"({"begin":true})", "invalid file name"},
      {R"({"chunk":"UEsDBA==","index":-1})", "invalid export chunk"},
      {R"({"chunk":"UEsDBA==","index":1.5})", "invalid export chunk"},
      {R"({"chunk":"UEsDBA=="})", "invalid export chunk"},
      {R"({"chunk":7,"index":0})", "invalid export chunk"},
      {R"({"chunk":"UEsDBA","index":0})", "invalid export chunk"},
      {R"({"chunk":"UEs*BA==","index":0})", "invalid export chunk"},
      {R"({"chunk":"UE=DBA==","index":0})", "invalid export chunk"},
      {R"({"chunk":"","index":0})", "<accepted>"},
  };
  // Streaming the input on failure shows which row broke.
  for (const auto& [input, expected] : cases) EXPECT_EQ(error_of(input), expected) << input;

  // Every 4 base64 characters decode to 3 bytes, so this gives (kMaxExportChunkBytes/3 + 1) * 3
  // bytes. Since floor(M/3) * 3 is at least M - 2, that total is at least M + 1, one byte past the
  // limit whatever M is.
  const std::string huge =
      R"({"chunk":")" + std::string((kMaxExportChunkBytes / 3 + 1) * 4, 'A') + R"(","index":0})";
  EXPECT_EQ(error_of(huge), "export chunk too large");
}

TEST(ExportChunks, DecodesOnlyWhatAnEncoderWrites) {
  EXPECT_EQ(decode_export_base64(""), "");
  EXPECT_EQ(decode_export_base64("YQ=="), "a");
  EXPECT_EQ(decode_export_base64("YWI="), "ab");
  EXPECT_EQ(decode_export_base64("YWJj"), "abc");
  EXPECT_EQ(decode_export_base64("/+8A"), std::string("\xff\xef\x00", 3));
  // Refused inputs are padded groups whose unused bits are not zero ("YR==", "YWJ="), three pad
  // characters, padding after a full group, and any whitespace or newline. Only what a standard
  // encoder would write decodes.
  for (const char* bad : {"YR==", "YWJ=", "Y===", "YWJj=", "YW Jj", "YWJj\n"}) {
    EXPECT_EQ(decode_export_base64(bad), std::nullopt) << bad;
  }
}

TEST(ExportChunks, TakesPiecesInOrderOneAtATime) {
  ExportChunkLedger ledger;
  // Before open, both take and may_finish report kNoChunkedExport.
  EXPECT_EQ(ledger.take(0), std::string(kNoChunkedExport));
  EXPECT_EQ(ledger.may_finish(), std::string(kNoChunkedExport));

  ledger.open();
  // After open the ledger expects index 0, and the refusal names both the given and the expected
  // index.
  EXPECT_EQ(ledger.take(1), "export chunk 1 is out of order: expected 0");
  EXPECT_EQ(ledger.take(0), std::nullopt);
  EXPECT_TRUE(ledger.is_writing());
  // Between a successful take and the matching written, the ledger is writing. Another take or a
  // finish is refused with kChunkWhileWriting, which keeps pieces strictly one at a time.
  EXPECT_EQ(ledger.take(1), std::string(kChunkWhileWriting));
  EXPECT_EQ(ledger.may_finish(), std::string(kChunkWhileWriting));
  // written ends the current piece, adds its size to the running total and advances the expected
  // index. Here 5 then 7 make bytes() return 12.
  ledger.written(5);
  EXPECT_EQ(ledger.take(0), "export chunk 0 is out of order: expected 1");
  EXPECT_EQ(ledger.take(1), std::nullopt);
  ledger.written(7);
  EXPECT_EQ(ledger.bytes(), 12U);
  EXPECT_EQ(ledger.may_finish(), std::nullopt);

  // After close the ledger answers as it did before the first open.
  ledger.close();
  EXPECT_EQ(ledger.take(2), std::string(kNoChunkedExport));

  // A new export counts from the start again.
  ledger.open();
  EXPECT_EQ(ledger.bytes(), 0U);
  EXPECT_EQ(ledger.take(0), std::nullopt);
}

}  // namespace
}  // namespace korvo
