// The records the note service keeps, in the JSON shape the web UI stores as they arrive.
#pragma once

#include <cstddef>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvo::note {

struct Notebook {
  std::string id;
  std::string name;
  std::optional<std::string> parent_id;
  double sort_order = 0;
  std::string updated_at;
  bool is_deleted = false;
};

struct Note {
  std::string id;
  std::optional<std::string> notebook_id;
  std::string title;
  bool title_manual = false;
  std::string format = "txt";
  std::string content;
  std::vector<std::string> tag_ids;
  std::string updated_at;
  bool is_deleted = false;
  std::string commit_id;
  bool purged = false;  // removed for good; only its id and deletion still travel in sync
};

struct Tag {
  std::string id;
  std::string name;
  std::string updated_at;
  bool is_deleted = false;
};

struct Version {
  std::string id;
  std::string note_id;
  std::string title;
  std::string content;
  std::string created_at;
};

struct Upload {
  std::string name;  // "<random>.<ext>", the last segment of its URL
  std::string content_type;
  std::string data;
};

nlohmann::json to_json(const Notebook& notebook);
// `content_html` is the rendered body when asked for, else null.
nlohmann::json to_json(const Note& note, const std::optional<std::string>& content_html = {});
nlohmann::json to_summary_json(const Note& note);
nlohmann::json to_json(const Tag& tag);
// The list entry: id, title, createdAt, length (UTF-16 code units, as the web UI counts).
nlohmann::json to_summary_json(const Version& version);
nlohmann::json to_json(const Version& version);

// Now as ISO 8601 UTC with milliseconds ("2026-03-09T10:15:30.123Z").
std::string now_iso();
// A random version 4 UUID in lower case.
std::string new_uuid();
// Canonical 8-4-4-4-12 hexadecimal form, either case.
bool is_uuid(std::string_view text);

}  // namespace korvo::note
