/*
 * Turns the note service's records into the JSON objects the API sends, and supplies the timestamp
 * and id helpers the store uses when it writes rows. Each serializer builds a fixed set of
 * camelCase keys. An absent optional becomes JSON null, so every key in a shape is always present,
 * except that "isPurged" is added only when it is set. The summary shapes are the list views, and
 * the full Version shape is built on top of its summary.
 */
#include "records.h"

#include <array>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "korvo/crypto.h"
#include "text.h"

namespace korvo::note {
namespace {

// An absent value becomes an explicit null instead of a missing key, so clients can rely on the
// key being there.
nlohmann::json optional_string(const std::optional<std::string>& value) {
  return value ? nlohmann::json(*value) : nlohmann::json(nullptr);
}

}  // namespace

nlohmann::json to_json(const Notebook& notebook) {
  return {{"id", notebook.id},
          {"name", notebook.name},
          {"parentId", optional_string(notebook.parent_id)},
          {"sortOrder", notebook.sort_order},
          {"updatedAt", notebook.updated_at},
          {"isDeleted", notebook.is_deleted}};
}

nlohmann::json to_json(const Note& note, const std::optional<std::string>& content_html) {
  nlohmann::json json = {{"id", note.id},
                         {"notebookId", optional_string(note.notebook_id)},
                         {"title", note.title},
                         {"titleManual", note.title_manual},
                         {"format", note.format},
                         {"contentMarkdown", note.content},
                         {"contentHtml", optional_string(content_html)},
                         {"tagIds", note.tag_ids},
                         {"updatedAt", note.updated_at},
                         {"isDeleted", note.is_deleted},
                         {"commitId", note.commit_id}};
  // Added only for purged notes, so for any other note the key is absent rather than false.
  if (note.purged) json["isPurged"] = true;
  return json;
}

// The list shape leaves out the full body, the HTML, titleManual and commitId, and sends
// preview(content) in place of the body.
nlohmann::json to_summary_json(const Note& note) {
  return {{"id", note.id},
          {"notebookId", optional_string(note.notebook_id)},
          {"title", note.title},
          {"format", note.format},
          {"preview", preview(note.content)},
          {"tagIds", note.tag_ids},
          {"updatedAt", note.updated_at},
          {"isDeleted", note.is_deleted}};
}

nlohmann::json to_json(const Tag& tag) {
  return {{"id", tag.id},
          {"name", tag.name},
          {"updatedAt", tag.updated_at},
          {"isDeleted", tag.is_deleted}};
}

nlohmann::json to_summary_json(const Version& version) {
  return {{"id", version.id},
          {"title", version.title},
          {"createdAt", version.created_at},
          {"length", utf16_length(version.content)}};
}

// Starts from the summary and adds noteId and contentMarkdown, so any key added to the summary
// also appears in the full shape.
nlohmann::json to_json(const Version& version) {
  auto json = to_summary_json(version);
  json["noteId"] = version.note_id;
  json["contentMarkdown"] = version.content;
  return json;
}

std::string now_iso() {
  const auto now = std::chrono::system_clock::now();
  // The millisecond count since the epoch modulo 1000 gives the fraction of the current second;
  // for example, 1700000000123 ms gives 123.
  const auto millis =
      std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
  const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
  std::tm utc{};
  // gmtime_r is the POSIX reentrant form and writes the UTC fields into the local `utc`. tm_year
  // counts from 1900 and tm_mon from 0, which is why the format adds 1900 and 1.
  gmtime_r(&seconds, &utc);
  // The formatted value is 24 characters, so 32 bytes hold it and its terminator.
  std::array<char, 32> buffer{};
  std::snprintf(buffer.data(), buffer.size(), "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ",
                utc.tm_year + 1900, utc.tm_mon + 1, utc.tm_mday, utc.tm_hour, utc.tm_min,
                utc.tm_sec, static_cast<int>(millis));
  return buffer.data();
}

std::string new_uuid() {
  auto bytes = crypto::random_bytes(16);
  // These two lines set the RFC 4122 version and variant bits: the high nibble of byte 6 becomes
  // 4, and the top two bits of byte 8 become 10.
  bytes[6] = static_cast<char>((static_cast<unsigned char>(bytes[6]) & 0x0F) | 0x40);
  bytes[8] = static_cast<char>((static_cast<unsigned char>(bytes[8]) & 0x3F) | 0x80);
  std::string out;
  out.reserve(36);
  static constexpr std::string_view kHex = "0123456789abcdef";
  for (std::size_t i = 0; i < bytes.size(); ++i) {
    // A dash goes before bytes 4, 6, 8 and 10, which gives groups of 8-4-4-4-12 hex digits: 32
    // digits plus 4 dashes makes 36 characters.
    if (i == 4 || i == 6 || i == 8 || i == 10) out.push_back('-');
    const auto b = static_cast<unsigned char>(bytes[i]);
    out.push_back(kHex[b >> 4]);
    out.push_back(kHex[b & 0x0F]);
  }
  return out;
}

bool is_uuid(std::string_view text) {
  // The length is checked first so that the dash positions 8, 13, 18 and 23 are in range. The cast
  // to unsigned char keeps isxdigit defined for bytes above 127.
  if (text.size() != 36) return false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    const char c = text[i];
    if (i == 8 || i == 13 || i == 18 || i == 23) {
      if (c != '-') return false;
    } else if (!std::isxdigit(static_cast<unsigned char>(c))) {
      return false;
    }
  }
  return true;
}

}  // namespace korvo::note
