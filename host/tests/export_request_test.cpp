/*
 * Tests parse_export_request, which turns a JSON argument string into an ExportRequest (an https
 * URL, header pairs and a suggested file name) or into an error string. It also covers the helpers
 * around a streamed export: cancel detection, the hidden temporary file name, the progress
 * payload, and reading a Content-Length header.
 */
#include "core/export_request.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvo {
namespace {

// Builds the argument object by plain concatenation with no escaping, so url and name must not
// contain quotes. headers is inserted as raw JSON and defaults to a single Authorization pair.
std::string args(std::string_view url, std::string_view name,
                 std::string_view headers = R"([["Authorization","Bearer t"]])") {
  return std::string(R"({"url":")") + std::string(url) + R"(","headers":)" + std::string(headers) +
         R"(,"suggestedName":")" + std::string(name) + R"("})";
}

TEST(ExportRequest, TakesAnHttpsAddressItsHeadersAndAPlainZipName) {
  const auto parsed =
      parse_export_request(args("https://localhost:7444/c/api/export", "korvonote-2026-03-09.zip"));
  ASSERT_TRUE(std::holds_alternative<ExportRequest>(parsed));
  const auto& request = std::get<ExportRequest>(parsed);
  EXPECT_EQ(request.url.href(), "https://localhost:7444/c/api/export");
  EXPECT_EQ(request.headers, (HeaderList{{"Authorization", "Bearer t"}}));
  EXPECT_EQ(request.suggested_name, "korvonote-2026-03-09.zip");
}

TEST(ExportRequest, RefusesWhatIsOutsideTheScopeOrUnsafe) {
  // Name rules: only a bare file name ending in .zip, with no path separator and no leading dot.
  // Header rules: names containing spaces, values containing CR or LF, and pairs missing a value
  // are refused. URL rules: any scheme but https is out of scope.
  const std::vector<std::pair<std::string, std::string>> cases{
      {args("http://localhost:7444/c/api/export", "a.zip"), std::string(kOutsideHttpScope)},
      {args("file:///etc/passwd", "a.zip"), std::string(kOutsideHttpScope)},
      {args("korvo://localhost/", "a.zip"), std::string(kOutsideHttpScope)},
      {args("https://x/export", "../a.zip"), "invalid file name"},
      {args("https://x/export", "dir/a.zip"), "invalid file name"},
      {args("https://x/export", ".zip"), "invalid file name"},
      {args("https://x/export", ".hidden.zip"), "invalid file name"},
      {args("https://x/export", "a.txt"), "invalid file name"},
      {args("https://x/export", "a.zip", R"([["Bad Name","v"]])"), "invalid request header"},
      {args("https://x/export", "a.zip", R"([["X","a\r\nInjected: 1"]])"),
       "invalid request header"},
      {args("https://x/export", "a.zip", R"([["X"]])"), "invalid request header"},
      {"[]", "export arguments must be an object"},
      {R"({"suggestedName":"a.zip"})", "invalid export URL"},
  };
  for (const auto& [input, error] : cases) {
    const auto parsed = parse_export_request(input);
    // ASSERT stops the loop at an accepted input, before std::get would throw on it.
    ASSERT_TRUE(std::holds_alternative<std::string>(parsed)) << input;
    EXPECT_EQ(std::get<std::string>(parsed), error) << input;
  }
}

TEST(ExportRequest, CancelIsAskedOnlyByAnExplicitTrue) {
  // Only the JSON boolean true counts. false, the string "true", a non-object, empty input and an
  // ordinary export request all read as no cancel.
  EXPECT_TRUE(is_export_cancel(R"({"cancel":true})"));
  const std::vector<std::string> others{R"({"cancel":false})", R"({"cancel":"true"})", "[]", "",
                                        args("https://x/export", "a.zip")};
  for (const auto& input : others) {
    EXPECT_FALSE(is_export_cancel(input)) << input;
  }
}

TEST(ExportRequest, PartialFileIsHiddenBesideTheChosenOne) {
  // The temporary name is the chosen name with a leading dot and the given tag plus ".part"
  // appended, so it sits hidden in the same folder.
  EXPECT_EQ(export_temp_name("korvonote-2026-03-09.zip", "a1b2"),
            ".korvonote-2026-03-09.zip.a1b2.part");
}

TEST(ExportRequest, ProgressAndAnnouncedLength) {
  EXPECT_EQ(export_progress_payload(1024, 4096), R"({"received":1024,"total":4096})");
  EXPECT_EQ(export_progress_payload(7, std::nullopt), R"({"received":7,"total":null})");
  // Header lookup ignores case. A value with trailing non-digits yields nothing rather than a
  // partial number.
  EXPECT_EQ(announced_length({{"Content-Type", "x"}, {"content-length", "300"}}), 300U);
  EXPECT_EQ(announced_length({{"Content-Length", "12x"}}), std::nullopt);
  EXPECT_EQ(announced_length({}), std::nullopt);
}

}  // namespace
}  // namespace korvo
