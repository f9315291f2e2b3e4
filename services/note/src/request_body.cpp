/*
 * Reads request fields out of a parsed JSON body. parse_body has to succeed first. Each field
 * helper then checks one key's JSON type and throws a 400 on a mismatch. new_note_from and
 * note_edit_from combine the helpers: a new note treats almost every field as optional, while an
 * edit requires title and contentMarkdown.
 */
#include "request_body.h"

#include "korvo/http_server.h"
#include "korvo/utf8.h"
#include "text.h"

namespace korvo::note {
namespace {

using http::Error;
using nlohmann::json;

// The title limit is counted in UTF-16 code units by utf16_length. The tag limit is the number of
// list items.
constexpr std::size_t kMaxTitleLength = 1000;
constexpr std::size_t kMaxTags = 200;

}  // namespace

json parse_body(std::string_view text) {
  if (!utf8::valid(text)) throw Error(400, "The request body must be UTF-8 text.");
  // With exceptions turned off, malformed JSON comes back as a discarded value, which is not an
  // object. The next check therefore rejects malformed text and non-object JSON with the same 400.
  auto body = json::parse(text, nullptr, false);
  if (!body.is_object()) throw Error(400, "The request body must be a JSON object.");
  return body;
}

std::string string_field(const json& body, const char* name) {
  const auto it = body.find(name);
  // A key that is present but null, or of any type other than string, is rejected in the same way
  // as a missing key.
  if (it == body.end() || !it->is_string()) {
    throw Error(400, std::string("\"") + name + "\" must be a string.");
  }
  return it->get<std::string>();
}

std::optional<std::string> optional_string_field(const json& body, const char* name,
                                                 const std::string& fallback) {
  const auto it = body.find(name);
  // Only an absent key uses `fallback`. An explicit null always gives nullopt, and an empty
  // fallback also gives nullopt.
  if (it == body.end()) return fallback.empty() ? std::nullopt : std::optional(fallback);
  if (it->is_null()) return std::nullopt;
  if (!it->is_string()) throw Error(400, std::string("\"") + name + "\" must be a string.");
  return it->get<std::string>();
}

std::optional<std::string> notebook_field(const json& body, const char* name) {
  auto id = optional_string_field(body, name);
  // Absent or null passes through as nullopt. A string must have the UUID shape, but this does not
  // check that the notebook exists.
  if (id && !is_uuid(*id)) throw Error(400, std::string("\"") + name + "\" must be a notebook id.");
  return id;
}

std::string title_field(const json& body) {
  auto title = string_field(body, "title");
  if (utf16_length(title) > kMaxTitleLength) throw Error(400, "The title is too long.");
  return title;
}

std::optional<bool> optional_bool_field(const json& body, const char* name) {
  const auto it = body.find(name);
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_boolean()) throw Error(400, std::string("\"") + name + "\" must be true or false.");
  return it->get<bool>();
}

std::optional<std::vector<std::string>> tag_ids_field(const json& body) {
  const auto it = body.find("tagIds");
  if (it == body.end() || it->is_null()) return std::nullopt;
  if (!it->is_array() || it->size() > kMaxTags)
    throw Error(400, "\"tagIds\" must be a list of tag ids.");
  std::vector<std::string> ids;
  for (const auto& item : *it) {
    // Each id is limited to 100 bytes of UTF-8, not UTF-16 units. A single bad item rejects the
    // whole list.
    if (!item.is_string() || item.get<std::string>().size() > 100) {
      throw Error(400, "\"tagIds\" must be a list of tag ids.");
    }
    ids.push_back(item.get<std::string>());
  }
  return ids;
}

NewNote new_note_from(const json& body) {
  NewNote note;
  note.id = optional_string_field(body, "id");
  note.notebook_id = notebook_field(body, "notebookId");
  // The title is optional here: it is empty when the key is absent, but a present non-string still
  // throws. The format defaults to "txt" and is not checked against any list of formats.
  note.title = body.contains("title") ? title_field(body) : "";
  note.title_manual = optional_bool_field(body, "titleManual");
  note.format = optional_string_field(body, "format").value_or("txt");
  note.content = body.contains("contentMarkdown") ? string_field(body, "contentMarkdown") : "";
  return note;
}

// title and contentMarkdown are required. tagIds, titleManual and baseCommitId are nullopt when
// they are absent or null.
NoteEdit note_edit_from(const json& body) {
  NoteEdit edit;
  edit.title = title_field(body);
  edit.content = string_field(body, "contentMarkdown");
  edit.tag_ids = tag_ids_field(body);
  edit.title_manual = optional_bool_field(body, "titleManual");
  edit.base_commit_id = optional_string_field(body, "baseCommitId");
  return edit;
}

}  // namespace korvo::note
