/*
 * Builds a sample Collection of folders and notes from fixed word lists and an mt19937 engine
 * seeded with --seed, then imports it through NoteService::import_collection into the database
 * under --data. parse_seed_options reads the flag and value pairs. sample_collection and note_body
 * draw from the same engine in a fixed order, so the same note count and seed, with the same
 * standard library, give the same sample. Changing the order of any draw changes the sample a
 * given seed produces.
 */
#include "seed.h"

#include <array>
#include <charconv>
#include <iostream>
#include <random>
#include <string_view>
#include <vector>

#include "note_service.h"
#include "options.h"
#include "sqlite_store.h"

namespace korvo::note {

namespace {

// This caps --notes.
constexpr std::size_t kMaxNotes = 1'000'000;

constexpr std::array<std::string_view, 12> kFolders = {"Projects", "Reading", "Work",  "Journal",
                                                       "Recipes",  "Travel",  "Ideas", "Archive",
                                                       "Team",     "学习",    "旅行",  "生活"};

constexpr std::array<std::string_view, 16> kTopics = {
    "quarterly planning", "release checklist", "book notes",   "weekly review",
    "meeting agenda",     "design sketch",     "reading list", "interview notes",
    "trip itinerary",     "grocery list",      "research log", "retrospective",
    "项目计划",           "读书笔记",          "周会记录",     "旅行清单"};

constexpr std::array<std::string_view, 8> kSentences = {
    "We agreed to keep the scope small and ship the first version before the end of the month.",
    "Open questions remain about the migration, so the team will write down each risk first.",
    "The draft reads well, but the second section needs a clearer example and fewer adjectives.",
    "Remember to check the numbers against last quarter before sharing the summary.",
    "Everything on this list can wait except the two items marked as urgent.",
    "下周一之前完成初稿，周三和团队一起评审，周五发布。",
    "记得把会议结论同步给没有参加的同事，并附上相关链接。",
    "这本书的第三章讲得最清楚，值得再读一遍并做一些摘录。"};

// from_chars accepts only digits here: no sign, no spaces and no empty text. The `ptr != end`
// check rejects trailing characters, so "10x" and "1e3" both throw.
std::uint64_t parse_count(const std::string& flag, const std::string& text, std::uint64_t max) {
  std::uint64_t value = 0;
  const auto* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc{} || ptr != end || value > max) {
    throw UsageError(flag + " needs a whole number up to " + std::to_string(max));
  }
  return value;
}

// A Markdown body starts with the topic as a heading. The body has 2 to 6 paragraphs, each made of
// two random sentences. In Markdown, the last paragraph becomes two bullet items instead.
std::string note_body(std::mt19937& random, std::string_view topic, bool markdown) {
  std::uniform_int_distribution<std::size_t> pick(0, kSentences.size() - 1);
  std::uniform_int_distribution<int> paragraphs(2, 6);
  std::string body;
  if (markdown) body += "# " + std::string(topic) + "\n\n";
  const int count = paragraphs(random);
  for (int i = 0; i < count; ++i) {
    if (markdown && i == count - 1) {
      body += "- " + std::string(kSentences[pick(random)]) + "\n";
      body += "- " + std::string(kSentences[pick(random)]) + "\n";
    } else {
      body += std::string(kSentences[pick(random)]) + " " + std::string(kSentences[pick(random)]);
      body += "\n\n";
    }
  }
  return body;
}

}  // namespace

SeedOptions parse_seed_options(std::span<const std::string> args) {
  SeedOptions options;
  // Arguments are read in flag and value pairs. A flag with no value throws, and a repeated flag
  // overrides the earlier one.
  for (std::size_t i = 0; i < args.size(); i += 2) {
    const std::string& flag = args[i];
    if (i + 1 >= args.size()) throw UsageError(flag + " needs a value");
    const std::string& value = args[i + 1];
    if (flag == "--data") {
      options.data = value;
    } else if (flag == "--account") {
      options.account = value;
    } else if (flag == "--notes") {
      options.notes = parse_count(flag, value, kMaxNotes);
    } else if (flag == "--seed") {
      // parse_count has already bounded the value by UINT32_MAX, so the cast loses nothing.
      options.seed = static_cast<std::uint32_t>(parse_count(flag, value, UINT32_MAX));
    } else {
      throw UsageError("unknown option " + flag);
    }
  }
  // The required flags are checked after the loop, so they may appear in any order.
  if (options.data.empty()) throw UsageError("--data is required");
  if (options.account.empty()) throw UsageError("--account is required");
  return options;
}

Collection sample_collection(std::size_t notes, std::uint32_t seed) {
  std::mt19937 random(seed);
  Collection sample;
  // One folder per 40 notes, rounded down, with a minimum of one. For example, 1000 notes give 25
  // folders, and both 30 and 0 give 1.
  const std::size_t folders = std::max<std::size_t>(1, notes / 40);
  // The first dozen are top-level; each later one hangs below an earlier folder of the first or
  // second level, so the tree is at most three levels deep.
  std::vector<std::size_t> shallow;  // folders of the first two levels, by index
  for (std::size_t i = 0; i < folders; ++i) {
    Notebook notebook;
    notebook.id = "seed-folder-" + std::to_string(i);
    // Names cycle through the 12 folder names. From index 12 on, a number is appended: i = 25
    // gives "Reading 3", since 25 % 12 = 1 and 25 / 12 + 1 = 3.
    notebook.name = std::string(kFolders[i % kFolders.size()]);
    bool second_level = false;
    if (i >= kFolders.size()) {
      notebook.name += " " + std::to_string(i / kFolders.size() + 1);
      // `shallow` cannot be empty here, because the first 12 folders are all added to it before
      // index 12 is reached.
      std::uniform_int_distribution<std::size_t> parent(0, shallow.size() - 1);
      const std::size_t chosen = shallow[parent(random)];
      notebook.parent_id = "seed-folder-" + std::to_string(chosen);
      // A parent index below 12 is a top-level folder, so this folder is on the second level and
      // may itself become a parent. A child of a second-level folder is on the third level and is
      // never added to `shallow`, which limits the depth to three.
      second_level = chosen < kFolders.size();
    }
    if (i < kFolders.size() || second_level) shallow.push_back(i);
    notebook.sort_order = static_cast<double>(i);
    sample.notebooks.push_back(std::move(notebook));
  }
  std::uniform_int_distribution<std::size_t> topic(0, kTopics.size() - 1);
  // The range includes `folders` itself, which leaves notebook_id unset, so each note has a 1 in
  // (folders + 1) chance of landing at the root.
  std::uniform_int_distribution<std::size_t> folder(0, folders);  // `folders` means the root
  for (std::size_t i = 0; i < notes; ++i) {
    Note note;
    // Notes 0, 3, 6 and so on are plain text, and all the others are Markdown.
    const bool markdown = i % 3 != 0;
    const std::string_view subject = kTopics[topic(random)];
    // The title is the topic plus the note's 1-based index, for example "book notes 7". It is
    // marked as manual.
    note.title = std::string(subject) + " " + std::to_string(i + 1);
    note.title_manual = true;
    note.format = markdown ? "md" : "txt";
    note.content = note_body(random, subject, markdown);
    if (const std::size_t where = folder(random); where < folders) {
      note.notebook_id = "seed-folder-" + std::to_string(where);
    }
    sample.notes.push_back(std::move(note));
  }
  return sample;
}

int run_seed(const SeedOptions& options) {
  // The directory is created before the database file inside it is opened. Failures propagate as
  // exceptions, so the function returns 0 only on success.
  std::filesystem::create_directories(options.data);
  SqliteStore store(options.data / "notes.db");
  NoteService service(store);
  const auto counts =
      service.import_collection(options.account, sample_collection(options.notes, options.seed));
  std::cout << "seeded " << counts.notebooks << " folders and " << counts.notes << " notes\n";
  return 0;
}

}  // namespace korvo::note
