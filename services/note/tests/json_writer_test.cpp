#include "json_writer.h"

#include <gtest/gtest.h>

#include "records.h"

namespace korvo::note {
namespace {

TEST(JsonWriter, EscapesLikeAJsonLibraryAndRepairsBadUtf8) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"plain", "plain"},
      {"quote \" backslash \\ slash /", "quote \" backslash \\ slash /"},
      {"line\nfeed\r\ttab\x01\x1f", "line\nfeed\r\ttab\x01\x1f"},
      {"中文 😀 é", "中文 😀 é"},
      {"bad \xff byte", "bad \xEF\xBF\xBD byte"},
      {"cut \xE4\xB8", "cut \xEF\xBF\xBD\xEF\xBF\xBD"},
      {"surrogate \xED\xA0\x80", "surrogate \xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD"},
  };
  for (const auto& [input, decoded] : cases) {
    std::string out;
    append_json_string(out, input);
    EXPECT_EQ(nlohmann::json::parse(out).get<std::string>(), decoded) << out;
  }
}

TEST(JsonWriter, SyncResponseMatchesTheRecordShapes) {
  Changes changes;
  changes.notebooks = {{"nb", "Name", std::nullopt, 1.5, "2026-01-01T00:00:00.000Z", true}};
  changes.tags = {{"t", "tag", "2026-01-01T00:00:00.000Z", false}};
  Note note;
  note.id = "n";
  note.notebook_id = "nb";
  note.title = "T";
  note.content = "# T";
  note.tag_ids = {"t"};
  note.commit_id = "c";
  changes.notes = {note};
  changes.cursor = "abc.7";
  const auto parsed = nlohmann::json::parse(sync_json(changes));
  EXPECT_EQ(parsed["notes"][0], to_json(note));
  EXPECT_EQ(parsed["notebooks"][0], to_json(changes.notebooks[0]));
  EXPECT_EQ(parsed["tags"][0], to_json(changes.tags[0]));
  EXPECT_EQ(parsed["serverTime"], "abc.7");
}

}  // namespace
}  // namespace korvo::note
