/*
 * Serialises sync changes straight to JSON text. append_json_string escapes and checks UTF-8 byte
 * by byte. The per-record append overloads emit fixed key orders, and append_array joins them with
 * commas. sync_json reserves a size estimate and then writes the notebooks, tags, notes and cursor
 * in that order.
 */
#include "json_writer.h"

#include <array>
#include <cstdio>

namespace korvo::note {
namespace {

// Length of the valid UTF-8 sequence at the start of `s`, or 0.
std::size_t utf8_sequence(std::string_view s) {
  // The caller must pass a non-empty `s`. Lead bytes C2–DF, E0–EF and F0–F4 start 2-, 3- and
  // 4-byte sequences. The narrowed second-byte ranges for E0 and F0 reject overlong forms, and
  // F4's range stops at U+10FFFF. Any other lead, including a stray continuation byte, returns 0.
  const auto c = static_cast<unsigned char>(s[0]);
  std::size_t len = 0;
  unsigned char min_second = 0x80;
  unsigned char max_second = 0xBF;
  if (c >= 0xC2 && c <= 0xDF) {
    len = 2;
  } else if (c >= 0xE0 && c <= 0xEF) {
    len = 3;
    if (c == 0xE0) min_second = 0xA0;
    if (c == 0xED) max_second = 0x9F;  // no surrogates
  } else if (c >= 0xF0 && c <= 0xF4) {
    len = 4;
    if (c == 0xF0) min_second = 0x90;
    if (c == 0xF4) max_second = 0x8F;
  } else {
    return 0;
  }
  if (s.size() < len) return 0;
  const auto second = static_cast<unsigned char>(s[1]);
  if (second < min_second || second > max_second) return 0;
  for (std::size_t i = 2; i < len; ++i) {
    if ((static_cast<unsigned char>(s[i]) & 0xC0) != 0x80) return 0;
  }
  return len;
}

void append_key(std::string& out, const char* key) {
  out.push_back('"');
  out.append(key);
  out.append("\":");
}

void append_bool(std::string& out, bool value) { out.append(value ? "true" : "false"); }

void append_optional(std::string& out, const std::optional<std::string>& value) {
  if (value) {
    append_json_string(out, *value);
  } else {
    out.append("null");
  }
}

void append_number(std::string& out, double value) {
  std::array<char, 32> buffer{};
  // %.17g prints enough digits for the double to read back unchanged, so 0.1 is written as
  // 0.10000000000000001.
  const int n = std::snprintf(buffer.data(), buffer.size(), "%.17g", value);
  out.append(buffer.data(), static_cast<std::size_t>(n));
}

void append(std::string& out, const Notebook& notebook) {
  out.push_back('{');
  append_key(out, "id");
  append_json_string(out, notebook.id);
  out.push_back(',');
  append_key(out, "name");
  append_json_string(out, notebook.name);
  out.push_back(',');
  append_key(out, "parentId");
  append_optional(out, notebook.parent_id);
  out.push_back(',');
  append_key(out, "sortOrder");
  append_number(out, notebook.sort_order);
  out.push_back(',');
  append_key(out, "updatedAt");
  append_json_string(out, notebook.updated_at);
  out.push_back(',');
  append_key(out, "isDeleted");
  append_bool(out, notebook.is_deleted);
  out.push_back('}');
}

void append(std::string& out, const Tag& tag) {
  out.push_back('{');
  append_key(out, "id");
  append_json_string(out, tag.id);
  out.push_back(',');
  append_key(out, "name");
  append_json_string(out, tag.name);
  out.push_back(',');
  append_key(out, "updatedAt");
  append_json_string(out, tag.updated_at);
  out.push_back(',');
  append_key(out, "isDeleted");
  append_bool(out, tag.is_deleted);
  out.push_back('}');
}

// The same fields as to_json(const Note&) without contentHtml's rendering.
void append(std::string& out, const Note& note) {
  out.push_back('{');
  append_key(out, "id");
  append_json_string(out, note.id);
  out.push_back(',');
  append_key(out, "notebookId");
  append_optional(out, note.notebook_id);
  out.push_back(',');
  append_key(out, "title");
  append_json_string(out, note.title);
  out.push_back(',');
  append_key(out, "titleManual");
  append_bool(out, note.title_manual);
  out.push_back(',');
  append_key(out, "format");
  append_json_string(out, note.format);
  out.push_back(',');
  append_key(out, "contentMarkdown");
  append_json_string(out, note.content);
  // contentHtml is always written as null here; isPurged appears only when the note is purged.
  out.append(",\"contentHtml\":null,");
  append_key(out, "tagIds");
  out.push_back('[');
  for (std::size_t i = 0; i < note.tag_ids.size(); ++i) {
    if (i > 0) out.push_back(',');
    append_json_string(out, note.tag_ids[i]);
  }
  out.append("],");
  append_key(out, "updatedAt");
  append_json_string(out, note.updated_at);
  out.push_back(',');
  append_key(out, "isDeleted");
  append_bool(out, note.is_deleted);
  out.push_back(',');
  append_key(out, "commitId");
  append_json_string(out, note.commit_id);
  if (note.purged) out.append(",\"isPurged\":true");
  out.push_back('}');
}

template <typename T>
void append_array(std::string& out, const char* key, const std::vector<T>& records) {
  append_key(out, key);
  out.push_back('[');
  for (std::size_t i = 0; i < records.size(); ++i) {
    if (i > 0) out.push_back(',');
    append(out, records[i]);
  }
  out.push_back(']');
}

}  // namespace

void append_json_string(std::string& out, std::string_view text) {
  static constexpr std::string_view kHex = "0123456789abcdef";
  out.push_back('"');
  // Bytes that need no change are not appended one at a time. They pile up from `run` to `i` and
  // are copied in a single append just before an escape, and once more at the end.
  std::size_t run = 0;  // start of the pending run of bytes copied as they are
  std::size_t i = 0;
  auto flush = [&] { out.append(text.substr(run, i - run)); };
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    if (c >= 0x20 && c != '"' && c != '\\' && c < 0x80) {
      ++i;
      continue;
    }
    if (c >= 0x80) {
      if (const auto len = utf8_sequence(text.substr(i)); len > 0) {
        i += len;
        continue;
      }
      flush();
      out.append("\\ufffd");
    } else {
      flush();
      switch (c) {
        case '"':
          out.append("\\\"");
          break;
        case '\\':
          out.append("\\\\");
          break;
        case '\n':
          out.append("\\n");
          break;
        case '\r':
          out.append("\\r");
          break;
        case '\t':
          out.append("\\t");
          break;
        default:
          out.append("\\u00");
          out.push_back(kHex[c >> 4]);
          out.push_back(kHex[c & 0x0F]);
      }
    }
    run = ++i;
  }
  flush();
  out.push_back('"');
}

std::string sync_json(const Changes& changes) {
  // The estimate counts 256 bytes plus the text of each note, and 200 per notebook; tags are not
  // counted. It only limits reallocations, and the output is the same whatever it reserves.
  std::size_t size = 256;
  for (const auto& note : changes.notes) size += note.content.size() + note.title.size() + 256;
  std::string out;
  out.reserve(size + changes.notebooks.size() * 200);
  out.push_back('{');
  append_array(out, "notebooks", changes.notebooks);
  out.push_back(',');
  append_array(out, "tags", changes.tags);
  out.push_back(',');
  append_array(out, "notes", changes.notes);
  out.push_back(',');
  append_key(out, "serverTime");
  append_json_string(out, changes.cursor);
  out.push_back('}');
  return out;
}

}  // namespace korvo::note
