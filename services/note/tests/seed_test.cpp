#include "seed.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "note_service.h"
#include "options.h"
#include "sqlite_store.h"

namespace korvo::note {
namespace {

TEST(SeedTest, SampleHasTheCountAShallowTreeAndBothFormats) {
  const auto sample = sample_collection(1000, 7);
  ASSERT_EQ(sample.notes.size(), 1000U);
  ASSERT_EQ(sample.notebooks.size(), 25U);
  std::map<std::string, std::optional<std::string>> parent;
  for (const auto& notebook : sample.notebooks) parent[notebook.id] = notebook.parent_id;
  for (const auto& notebook : sample.notebooks) {
    int depth = 0;
    for (auto up = notebook.parent_id; up; up = parent.at(*up)) ++depth;
    EXPECT_LE(depth, 2) << notebook.id;
  }
  std::map<std::string, int> formats;
  for (const auto& note : sample.notes) {
    ++formats[note.format];
    EXPECT_FALSE(note.title.empty());
    EXPECT_GT(note.content.size(), 100U);
    if (note.notebook_id) EXPECT_TRUE(parent.contains(*note.notebook_id));
  }
  EXPECT_GT(formats["md"], 0);
  EXPECT_GT(formats["txt"], 0);
}

TEST(SeedTest, TheSameSeedGivesTheSameSample) {
  const auto a = sample_collection(50, 3);
  const auto b = sample_collection(50, 3);
  ASSERT_EQ(a.notes.size(), b.notes.size());
  for (std::size_t i = 0; i < a.notes.size(); ++i) {
    EXPECT_EQ(a.notes[i].content, b.notes[i].content);
    EXPECT_EQ(a.notes[i].notebook_id, b.notes[i].notebook_id);
  }
}

TEST(SeedTest, OptionsAreCheckedBeforeAnythingIsWritten) {
  using Args = std::vector<std::string>;
  const std::vector<Args> bad = {
      {"--account", "a"},
      {"--data", "/tmp/x"},
      {"--data", "/tmp/x", "--account", "a", "--notes", "-1"},
      {"--data", "/tmp/x", "--account", "a", "--notes", "12abc"},
      {"--data", "/tmp/x", "--account", "a", "--notes", "99999999"},
      {"--data", "/tmp/x", "--account", "a", "--bogus", "1"},
      {"--data", "/tmp/x", "--account"},
  };
  for (const auto& args : bad) EXPECT_THROW(parse_seed_options(args), UsageError);
  const Args good = {"--data", "/tmp/x", "--account", "acc", "--notes", "10000", "--seed", "5"};
  const auto options = parse_seed_options(good);
  EXPECT_EQ(options.notes, 10000U);
  EXPECT_EQ(options.seed, 5U);
  EXPECT_EQ(options.account, "acc");
}

TEST(SeedTest, SeedingFillsTheAccountInTheServiceDatabase) {
  const auto dir =
      std::filesystem::temp_directory_path() / ("korvo-note-seed-" + std::to_string(::getpid()));
  std::filesystem::remove_all(dir);
  ASSERT_EQ(run_seed({.data = dir, .account = "seed-account", .notes = 120, .seed = 1}), 0);
  {
    SqliteStore store(dir / "notes.db");
    NoteService service(store);
    EXPECT_EQ(service.list_notes("seed-account", {}).size(), 120U);
    EXPECT_EQ(service.list_notebooks("seed-account").size(), 3U);
    EXPECT_TRUE(service.list_notes("someone-else", {}).empty());
  }
  std::filesystem::remove_all(dir);
}

}  // namespace
}  // namespace korvo::note
