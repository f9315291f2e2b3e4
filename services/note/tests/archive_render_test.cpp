#include <gtest/gtest.h>

#include "archive.h"
#include "images.h"
#include "render.h"

namespace korvo::note {
namespace {

const std::string kPng = std::string("\x89PNG\r\n\x1a\n", 8) + "rest-of-image";

TEST(Archive, RoundTripsNotebooksNotesAndImages) {
  Collection collection;
  collection.notebooks = {{"nb1", "Work/Plans", std::nullopt, 2, "", false},
                          {"nb2", "Sub", "nb1", 0, "", false}};
  Note inner;
  inner.notebook_id = "nb2";
  inner.title = "Same";
  inner.title_manual = true;
  inner.format = "md";
  inner.content = "# Inner\n![x](upload/a.png)";
  Note twin = inner;
  twin.content = "twin";
  Note root;
  root.title = "../escape";
  root.content = "root note";
  collection.notes = {inner, twin, root};
  collection.uploads = {{"a.png", "image/png", kPng}};

  const auto back = read_archive(write_archive(collection));
  ASSERT_EQ(back.notebooks.size(), 2U);
  EXPECT_EQ(back.notebooks[0].name, "Work/Plans");
  EXPECT_EQ(back.notebooks[1].parent_id, "nb1");
  ASSERT_EQ(back.notes.size(), 3U);
  EXPECT_EQ(back.notes[0].content, inner.content);
  EXPECT_EQ(back.notes[1].content, "twin");  // same title, its own file
  EXPECT_EQ(back.notes[2].title, "../escape");
  ASSERT_EQ(back.uploads.size(), 1U);
  EXPECT_EQ(back.uploads[0].data, kPng);
}

TEST(Archive, RefusesWhatIsNotASafeZip) {
  EXPECT_THROW(read_archive("not a zip"), ArchiveError);
  Collection big;
  for (int i = 0; i < 5; ++i) big.notes.push_back(Note{.title = "n", .content = "x"});
  EXPECT_THROW(read_archive(write_archive(big), ArchiveLimits{.max_entries = 3}), ArchiveError);
}

TEST(Images, JudgedByContentNotName) {
  EXPECT_EQ(sniff_image(kPng)->content_type, "image/png");
  EXPECT_EQ(sniff_image("\xFF\xD8\xFF\xE0 jpeg")->extension, "jpg");
  EXPECT_FALSE(sniff_image("<svg xmlns='http://www.w3.org/2000/svg'/>"));
  EXPECT_FALSE(sniff_image("#!/bin/sh"));
  EXPECT_TRUE(is_upload_name("Ab_9-x.png"));
  EXPECT_FALSE(is_upload_name("../x.png"));
  EXPECT_FALSE(is_upload_name("x.svg"));
}

TEST(Render, GfmWithRawHtmlEscaped) {
  const auto html = render_markdown(
      "# Hi\n\n| a |\n|---|\n| b |\n\n~~old~~ <script>alert(1)</script>\n\n"
      "[x](javascript:alert(1))");
  EXPECT_NE(html.find("<h1>Hi</h1>"), std::string::npos);
  EXPECT_NE(html.find("<table>"), std::string::npos);
  EXPECT_NE(html.find("<del>old</del>"), std::string::npos);
  EXPECT_NE(html.find("&lt;script&gt;"), std::string::npos);
  EXPECT_EQ(html.find("<script>"), std::string::npos);
  EXPECT_EQ(html.find("javascript:"), std::string::npos);
}

}  // namespace
}  // namespace korvo::note
