/*
 * Parses a multipart/form-data request body into FormPart records. parse_multipart takes the
 * boundary from the Content-Type header through boundary_of and then walks the body one delimiter
 * at a time. For each part it hands the header block to parse_part_headers and takes the content
 * up to the next CRLF plus delimiter. header_params is the shared tokenizer for header values with
 * parameters, and any malformed input throws MultipartError instead of returning a partial result.
 */
#include "korvo/multipart.h"

#include <algorithm>
#include <cctype>
#include <optional>

namespace korvo::http {
namespace {

// Checked before each new part, so a body with 33 parts is refused when the 33rd begins.
constexpr std::size_t kMaxParts = 32;
// 8 KiB (8192 bytes), measured from the start of a part's headers to the blank line that ends
// them.
constexpr std::size_t kMaxHeaderBlock = 8ULL * 1024;

std::string lower(std::string_view text) {
  std::string out(text);
  std::transform(out.begin(), out.end(), out.begin(),
                 [](unsigned char c) { return static_cast<char>(std::tolower(c)); });
  return out;
}

std::string_view trim(std::string_view text) {
  while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
  while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
  return text;
}

// Parameters of a header value like `form-data; name="file"; filename="a.png"`: the first
// item is returned under the empty name. Quoted strings may escape with a backslash.
std::vector<std::pair<std::string, std::string>> header_params(std::string_view value) {
  std::vector<std::pair<std::string, std::string>> params;
  std::size_t i = 0;
  auto skip_space = [&] {
    while (i < value.size() && (value[i] == ' ' || value[i] == '\t')) ++i;
  };
  const auto first_end = value.find(';');
  // The leading item is trimmed and lowercased, so ' Form-Data ' becomes 'form-data'; with no ';'
  // at all it is the only entry.
  params.emplace_back("", lower(trim(value.substr(0, first_end))));
  if (first_end == std::string_view::npos) return params;
  i = first_end + 1;
  while (i < value.size()) {
    skip_space();
    const auto eq = value.find('=', i);
    // Every parameter needs '=', so 'form-data; x' throws, and so does a trailing '; ;'.
    if (eq == std::string_view::npos) throw MultipartError("malformed header parameter");
    std::string name = lower(trim(value.substr(i, eq - i)));
    if (name.empty()) throw MultipartError("malformed header parameter");
    i = eq + 1;
    skip_space();
    std::string parsed;
    if (i < value.size() && value[i] == '"') {
      ++i;
      bool closed = false;
      while (i < value.size()) {
        const char c = value[i++];
        // A backslash takes the next character literally, so "a\"b" yields a"b. A backslash as the
        // very last character is kept, and the missing closing quote then throws.
        if (c == '\\' && i < value.size()) {
          parsed.push_back(value[i++]);
        } else if (c == '"') {
          closed = true;
          break;
        } else {
          parsed.push_back(c);
        }
      }
      if (!closed) throw MultipartError("unterminated quoted string");
      skip_space();
      // After the closing quote only blanks may come before the ';' or the end.
      if (i < value.size() && value[i] != ';') throw MultipartError("malformed header parameter");
    } else {
      // Unquoted values run to the next ';' and are trimmed. They keep their case, unlike names.
      const auto end = std::min(value.find(';', i), value.size());
      parsed = std::string(trim(value.substr(i, end - i)));
      i = end;
    }
    if (i < value.size()) ++i;  // the ';'
    // Duplicate names are all kept in order, and param returns the first of them.
    params.emplace_back(std::move(name), std::move(parsed));
  }
  return params;
}

std::optional<std::string> param(const std::vector<std::pair<std::string, std::string>>& params,
                                 std::string_view name) {
  for (const auto& [key, value] : params) {
    if (key == name) return value;
  }
  return std::nullopt;
}

std::string boundary_of(std::string_view content_type) {
  const auto params = header_params(content_type);
  if (params.front().second != "multipart/form-data") {
    throw MultipartError("not multipart/form-data");
  }
  auto boundary = param(params, "boundary");
  // The boundary must be 1 to 70 characters long.
  if (!boundary || boundary->empty() || boundary->size() > 70) {
    throw MultipartError("missing or invalid boundary");
  }
  return *boundary;
}

FormPart parse_part_headers(std::string_view block) {
  FormPart part;
  bool has_disposition = false;
  while (!block.empty()) {
    const auto end = block.find("\r\n");
    const auto line = block.substr(0, end);
    // The block stops before the blank line, so its last header has no CRLF; that header is taken
    // whole and the block becomes empty.
    block = end == std::string_view::npos ? std::string_view{} : block.substr(end + 2);
    const auto colon = line.find(':');
    if (colon == std::string_view::npos || colon == 0)
      throw MultipartError("malformed part header");
    const auto name = lower(trim(line.substr(0, colon)));
    const auto value = trim(line.substr(colon + 1));
    // Header names are compared lowercased. Headers other than these two are ignored, and a
    // repeated Content-Type keeps the last value.
    if (name == "content-disposition") {
      if (has_disposition) throw MultipartError("repeated Content-Disposition");
      has_disposition = true;
      const auto params = header_params(value);
      if (params.front().second != "form-data") throw MultipartError("part is not form-data");
      auto field = param(params, "name");
      if (!field || field->empty()) throw MultipartError("part without a name");
      part.name = std::move(*field);
      // A part without a filename gets an empty string, so an empty filename and a missing one
      // look the same.
      part.filename = param(params, "filename").value_or("");
    } else if (name == "content-type") {
      part.content_type = std::string(value);
    }
  }
  if (!has_disposition) throw MultipartError("part without Content-Disposition");
  return part;
}

}  // namespace

std::vector<FormPart> parse_multipart(std::string_view content_type, std::string_view body) {
  const std::string delimiter = "--" + boundary_of(content_type);
  // No preamble is allowed: the body must start with '--' plus the boundary.
  if (body.substr(0, delimiter.size()) != delimiter) throw MultipartError("missing first boundary");
  // Inside content the boundary counts only when it follows a CRLF, and that CRLF belongs to the
  // delimiter, not to the part's content.
  const std::string separator = "\r\n" + delimiter;

  std::vector<FormPart> parts;
  std::size_t pos = delimiter.size();
  while (true) {
    if (body.substr(pos, 2) == "--") return parts;  // closing delimiter; the epilogue is ignored
    if (body.substr(pos, 2) != "\r\n") throw MultipartError("malformed boundary line");
    pos += 2;
    if (parts.size() == kMaxParts) throw MultipartError("too many parts");

    const auto header_end = body.find("\r\n\r\n", pos);
    // A part with no headers at all starts its body right away; that is refused below.
    if (header_end == std::string_view::npos || header_end - pos > kMaxHeaderBlock) {
      throw MultipartError("malformed part headers");
    }
    FormPart part = parse_part_headers(body.substr(pos, header_end - pos));
    pos = header_end + 4;

    // Example with boundary b: after the headers of '--b\r\n...\r\n\r\nhi\r\n--b--', the search
    // finds '\r\n--b' right after 'hi', so the content is 'hi' and pos lands on the closing '--'.
    const auto content_end = body.find(separator, pos);
    if (content_end == std::string_view::npos) throw MultipartError("missing closing boundary");
    part.body = body.substr(pos, content_end - pos);
    parts.push_back(std::move(part));
    // pos now sits just past the delimiter, where the next pass expects '--' or a CRLF.
    pos = content_end + separator.size();
  }
}

}  // namespace korvo::http
