/*
 * Tests for parse_multipart: one well-formed form-data body must give back exact names, filenames,
 * content types and bodies, and each of a set of bad content types or bodies must throw
 * MultipartError.
 */
#include "korvo/multipart.h"

#include <gtest/gtest.h>

namespace korvo::http {
namespace {

constexpr const char* kType = "multipart/form-data; boundary=XyZ";

TEST(Multipart, ReadsFieldsAndFilesExactly) {
  const std::string body =
      "--XyZ\r\nContent-Disposition: form-data; name=\"note\"\r\n\r\nhello\r\n"
      "--XyZ\r\nContent-Disposition: form-data; name=\"file\"; filename=\"a \\\"b\\\".png\"\r\n"
      "Content-Type: image/png\r\n\r\n\x89PNG\r\n--X not the boundary\r\n--XyZ--\r\nepilogue";
  // The media type comes in mixed case and the boundary in quotes, and the parse is still expected
  // to succeed; the epilogue after the closing delimiter adds no part.
  const auto parts = parse_multipart("Multipart/Form-Data; boundary=\"XyZ\"", body);
  ASSERT_EQ(parts.size(), 2U);
  EXPECT_EQ(parts[0].name, "note");
  EXPECT_EQ(parts[0].body, "hello");
  EXPECT_EQ(parts[1].filename, "a \"b\".png");
  EXPECT_EQ(parts[1].content_type, "image/png");
  // The line "--X not the boundary" starts like a delimiter but is not "--XyZ", so it stays in the
  // body; only the CRLF before the real delimiter is dropped.
  EXPECT_EQ(parts[1].body, "\x89PNG\r\n--X not the boundary");
}

TEST(Multipart, RefusesMalformedInput) {
  // Each pair is a content type and a body: not multipart, no boundary, a preamble, no closing
  // delimiter, no Content-Disposition, a disposition other than form-data, an unclosed quoted
  // name, no name, and junk after the first delimiter.
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"application/json", "--XyZ--"},
      {"multipart/form-data", "--XyZ--"},
      {kType,
       "preamble\r\n--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nx\r\n--XyZ--"},
      {kType, "--XyZ\r\nContent-Disposition: form-data; name=\"a\"\r\n\r\nno closing boundary"},
      {kType, "--XyZ\r\nContent-Type: text/plain\r\n\r\nx\r\n--XyZ--"},
      {kType, "--XyZ\r\nContent-Disposition: attachment; name=\"a\"\r\n\r\nx\r\n--XyZ--"},
      {kType, "--XyZ\r\nContent-Disposition: form-data; name=\"a\r\n\r\nx\r\n--XyZ--"},
      {kType, "--XyZ\r\nContent-Disposition: form-data\r\n\r\nx\r\n--XyZ--"},
      {kType, "--XyZ garbage"},
  };
  for (const auto& [type, body] : cases) {
    EXPECT_THROW(parse_multipart(type, body), MultipartError) << type << " | " << body;
  }
}

}  // namespace
}  // namespace korvo::http
