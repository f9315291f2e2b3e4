/*
 * Tests the note text helpers through their public results: automatic_title builds a short title
 * from Markdown content, preview takes a trimmed first line, and utf16_length counts UTF-16 code
 * units. The title cases spell out the length limits, heading choice and link and image handling
 * that the output must match.
 */
#include "text.h"

#include <gtest/gtest.h>

namespace korvo::note {
namespace {

// The label is streamed into each failure message so a failing row can be identified.
struct TitleCase {
  const char* label;
  std::string content;
  std::string title;
};

TEST(AutomaticTitle, FollowsTheWebUiRules) {
  const std::vector<TitleCase> cases = {
      {"cut after the last whole word within 24 units",
       "Meeting notes for the quarterly planning review", "Meeting notes for the"},
      {"CJK characters are single tokens", "这是一个很长的中文句子用于测试自动标题功能是否正常",
       "这是一个很长的中文句"},
      {"at most ten tokens", "a b c d e f g h i j k", "a b c d e f g h i j"},
      {"one long word is cut at 24", "Supercalifragilisticexpialidocious is long",
       "Supercalifragilisticexpi"},
      {"a later heading wins over a first plain line", "plain\n\n## Section two\n", "Section two"},
      {"closing hashes and marks are dropped", "  ### **Bold** heading ###  ", "Bold heading"},
      {"no space after # is not a heading", "#Title without space", "Title without space"},
      {"empty note", "", ""},
      {"a trailing # without a space is closing", "# Notes on C#", "Notes on C"},
      {"links keep their text, images go", "See [docs](http://x) ![pic](a.png) now",
       "See docs  now"},
      {"CRLF line ends", "\r\n\r\n# Heading\r\nbody", "Heading"},
      {"an image without its closing parenthesis stays", "x ![a](b", "x ![a](b"},
      {"only the complete link is replaced", "[a](b) [c](d", "a [c](d"},
      {"an image then a link", "![x](y)[z](w)", "z"},
      {"a bracket inside the link text", "[[a](b)", "[a"},
      {"an image right after an exclamation mark", "!![a](b)c", "!c"},
      {"an image inside what looks like a link", "a ![b](c)](d) e", "a ](d) e"},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(automatic_title(c.content), c.title) << c.label;
  }
}

// Lines pasted from minified data are long and full of brackets; the scan stays linear and
// the title still comes from what follows them.
TEST(AutomaticTitle, LongLinesOfBracketsEndQuickly) {
  // The expected title is the bracket plus 23 x's, so an unmatched bracket is kept and the 24-unit
  // cut still applies.
  EXPECT_EQ(automatic_title("[" + std::string(40'000, 'x')), "[xxxxxxxxxxxxxxxxxxxxxxx");
  std::string brackets;
  for (int i = 0; i < 200'000; ++i) brackets += "![";
  // Only the first four characters are compared, so just the start of the output is pinned down.
  EXPECT_EQ(automatic_title(brackets).substr(0, 4), "![![");
  std::string images;
  for (int i = 0; i < 100'000; ++i) images += "![a](b)";
  // Every one of the 100,000 images must be removed so that only the trailing word remains.
  EXPECT_EQ(automatic_title(images + " Title"), "Title");
  EXPECT_EQ(automatic_title("# " + std::string(100'000, '*') + "Deep"), "Deep");
}

TEST(Preview, FirstNonEmptyTrimmedLine) {
  EXPECT_EQ(preview("\r\n\r\n  # Heading  \r\nmore"), "# Heading");
  // A line of 200 characters is cut to its first 140.
  EXPECT_EQ(preview(std::string(200, 'x')), std::string(140, 'x'));
  EXPECT_EQ(preview(" \n\t\n"), "");
}

TEST(Utf16Length, CountsCodeUnitsLikeJavaScript) {
  EXPECT_EQ(utf16_length("abc"), 3U);
  // Each of these characters takes three bytes in UTF-8 but only one UTF-16 unit.
  EXPECT_EQ(utf16_length("中文"), 2U);
  EXPECT_EQ(utf16_length("😀"), 2U);  // one astral character, two code units
}

}  // namespace
}  // namespace korvo::note
