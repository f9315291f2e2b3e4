#include "text.h"

#include <optional>
#include <vector>

namespace korvo::note {
namespace {

std::u16string to_utf16(std::string_view text) {
  std::u16string out;
  out.reserve(text.size());
  std::size_t i = 0;
  while (i < text.size()) {
    const auto c = static_cast<unsigned char>(text[i]);
    char32_t cp = 0xFFFD;
    std::size_t len = 1;
    if (c < 0x80) {
      cp = c;
    } else if ((c >> 5) == 0x6 || (c >> 4) == 0xE || (c >> 3) == 0x1E) {
      len = (c >> 5) == 0x6 ? 2 : (c >> 4) == 0xE ? 3 : 4;
      cp = c & (len == 2 ? 0x1F : len == 3 ? 0x0F : 0x07);
      if (i + len > text.size()) {
        cp = 0xFFFD;
        len = 1;
      } else {
        for (std::size_t k = 1; k < len; ++k) {
          const auto cc = static_cast<unsigned char>(text[i + k]);
          if ((cc >> 6) != 0x2) {
            cp = 0xFFFD;
            len = 1;
            break;
          }
          cp = (cp << 6) | (cc & 0x3F);
        }
      }
    }
    i += len;
    if (cp >= 0x10000) {
      cp -= 0x10000;
      out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
      out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
    } else {
      out.push_back(static_cast<char16_t>(cp));
    }
  }
  return out;
}

std::string to_utf8(std::u16string_view text) {
  std::string out;
  out.reserve(text.size());
  for (std::size_t i = 0; i < text.size(); ++i) {
    char32_t cp = text[i];
    if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
        text[i + 1] <= 0xDFFF) {
      cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
      ++i;
    } else if (cp >= 0xD800 && cp <= 0xDFFF) {
      continue;  // a pair cut in half by a length limit
    }
    if (cp < 0x80) {
      out.push_back(static_cast<char>(cp));
    } else if (cp < 0x800) {
      out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else if (cp < 0x10000) {
      out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    } else {
      out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
      out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
    }
  }
  return out;
}

// JavaScript's \s, which trim() and the title patterns use.
bool is_space(char16_t c) {
  return c == u' ' || (c >= u'\t' && c <= u'\r') || c == 0xA0 || c == 0x1680 ||
         (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F || c == 0x205F ||
         c == 0x3000 || c == 0xFEFF;
}

std::u16string_view trim(std::u16string_view s) {
  while (!s.empty() && is_space(s.front())) s.remove_prefix(1);
  while (!s.empty() && is_space(s.back())) s.remove_suffix(1);
  return s;
}

std::vector<std::u16string_view> lines_of(std::u16string_view text) {
  std::vector<std::u16string_view> lines;
  while (true) {
    const auto end = text.find(u'\n');
    auto line = text.substr(0, end);
    if (end != std::u16string_view::npos && !line.empty() && line.back() == u'\r') {
      line.remove_suffix(1);
    }
    lines.push_back(line);
    if (end == std::u16string_view::npos) return lines;
    text.remove_prefix(end + 1);
  }
}

// The text of an ATX heading line, or nullopt when the line is not one.
std::optional<std::u16string_view> atx_heading(std::u16string_view line) {
  std::size_t i = 0;
  while (i < line.size() && i < 3 && is_space(line[i])) ++i;
  std::size_t hashes = 0;
  while (i + hashes < line.size() && line[i + hashes] == u'#') ++hashes;
  if (hashes < 1 || hashes > 6) return std::nullopt;
  i += hashes;
  const std::size_t spaces_start = i;
  while (i < line.size() && is_space(line[i])) ++i;
  if (i == spaces_start) return std::nullopt;
  if (i == line.size()) {
    // Only whitespace after the marker: the heading text is its last whitespace character.
    if (i - spaces_start < 2) return std::nullopt;
    return line.substr(i - 1);
  }
  auto rest = line.substr(i);
  // Drop the longest closing part (whitespace, a run of "#", whitespace), keeping one char.
  auto text = rest;
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  while (!text.empty() && text.back() == u'#') text.remove_suffix(1);
  while (!text.empty() && is_space(text.back())) text.remove_suffix(1);
  if (text.empty()) text = rest.substr(0, 1);
  return text;
}

// The next position at or after a query holding one character. Queries come in rising order,
// so one pass over the line answers them all: a line full of "[" or "![" costs no more than
// any other line of its length.
class NextOf {
 public:
  NextOf(std::u16string_view text, char16_t c) : text_(text), c_(c) {}

  std::size_t at_or_after(std::size_t from) {
    if (found_ < from || !searched_) {
      searched_ = true;
      found_ = from;
      while (found_ < text_.size() && text_[found_] != c_) ++found_;
    }
    return found_;
  }

 private:
  std::u16string_view text_;
  char16_t c_;
  std::size_t found_ = 0;
  bool searched_ = false;
};

// A "[text](target)" starting with the "[" at `open`: the position of its "]" and one past
// its ")". No "]" inside the brackets and no ")" inside the parentheses, as in the web UI's
// patterns.
struct Bracketed {
  std::size_t close;
  std::size_t end;
};

class BracketScanner {
 public:
  explicit BracketScanner(std::u16string_view text)
      : text_(text), brackets_(text, u']'), parens_(text, u')') {}

  std::optional<Bracketed> at(std::size_t open) {
    const auto close = brackets_.at_or_after(open + 1);
    if (close + 1 >= text_.size() || text_[close + 1] != u'(') return std::nullopt;
    const auto paren = parens_.at_or_after(close + 2);
    if (paren >= text_.size()) return std::nullopt;
    return Bracketed{close, paren + 1};
  }

 private:
  std::u16string_view text_;
  NextOf brackets_;
  NextOf parens_;
};

std::u16string without_images(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  BracketScanner scanner(text);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == u'!' && i + 1 < text.size() && text[i + 1] == u'[') {
      if (const auto image = scanner.at(i + 1)) {
        i = image->end;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

std::u16string links_as_text(std::u16string_view text) {
  std::u16string out;
  out.reserve(text.size());
  BracketScanner scanner(text);
  for (std::size_t i = 0; i < text.size();) {
    if (text[i] == u'[') {
      if (const auto link = scanner.at(i)) {
        out.append(text.substr(i + 1, link->close - i - 1));
        i = link->end;
        continue;
      }
    }
    out.push_back(text[i++]);
  }
  return out;
}

// Images removed, links replaced by their text, emphasis marks deleted, trimmed and cut to
// 200 code units: the same result as the web UI's replacements, in time linear in the line.
std::u16string clean_title(std::u16string_view found) {
  constexpr std::size_t kMaxUnits = 200;
  auto text = links_as_text(without_images(found));
  std::erase_if(text, [](char16_t c) { return c == u'*' || c == u'_' || c == u'`' || c == u'~'; });
  auto result = std::u16string(trim(text));
  if (result.size() > kMaxUnits) result.resize(kMaxUnits);
  return result;
}

std::string heading_title(std::u16string_view content) {
  const auto lines = lines_of(content);
  std::u16string_view found;
  bool have = false;
  for (const auto line : lines) {
    if (auto heading = atx_heading(line)) {
      found = *heading;
      have = true;
      break;
    }
  }
  if (!have) {
    for (const auto line : lines) {
      auto trimmed = trim(line);
      if (trimmed.empty()) continue;
      // trim() first, then the leading run of "#" and the whitespace after it.
      while (!trimmed.empty() && trimmed.front() == u'#') trimmed.remove_prefix(1);
      while (!trimmed.empty() && is_space(trimmed.front())) trimmed.remove_prefix(1);
      found = trimmed;
      break;
    }
  }
  auto result = clean_title(found);
  return to_utf8(result);
}

bool is_cjk(char16_t c) {
  return (c >= 0x3400 && c <= 0x9FFF) || (c >= 0x3040 && c <= 0x30FF) ||
         (c >= 0xAC00 && c <= 0xD7AF);
}

bool is_alnum(char16_t c) {
  return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9');
}

// End offsets of the title's tokens, in order.
std::vector<std::size_t> token_ends(std::u16string_view s) {
  std::vector<std::size_t> ends;
  std::size_t i = 0;
  while (i < s.size()) {
    if (is_cjk(s[i])) {
      ends.push_back(++i);
    } else if (is_alnum(s[i])) {
      while (i < s.size() && is_alnum(s[i])) ++i;
      while (i + 1 < s.size() && (s[i] == u'\'' || s[i] == 0x2019 || s[i] == u'-') &&
             is_alnum(s[i + 1])) {
        ++i;
        while (i < s.size() && is_alnum(s[i])) ++i;
      }
      ends.push_back(i);
    } else {
      ++i;
    }
  }
  return ends;
}

}  // namespace

std::string automatic_title(std::string_view content) {
  constexpr std::size_t kMaxTokens = 10;
  constexpr std::size_t kMaxUnits = 24;
  const auto title = to_utf16(heading_title(to_utf16(content)));
  const auto ends = token_ends(title);
  if (ends.size() <= kMaxTokens && title.size() <= kMaxUnits) return to_utf8(title);
  std::optional<std::size_t> cut;
  for (std::size_t i = 0; i < ends.size() && i < kMaxTokens; ++i) {
    if (ends[i] > kMaxUnits) break;
    cut = ends[i];
  }
  auto shortened = std::u16string_view(title).substr(0, cut.value_or(kMaxUnits));
  while (!shortened.empty() && is_space(shortened.back())) shortened.remove_suffix(1);
  return to_utf8(shortened);
}

std::string preview(std::string_view content) {
  const auto text = to_utf16(content);
  for (const auto line : lines_of(text)) {
    auto trimmed = trim(line);
    if (trimmed.empty()) continue;
    return to_utf8(trimmed.substr(0, 140));
  }
  return {};
}

std::size_t utf16_length(std::string_view text) { return to_utf16(text).size(); }

}  // namespace korvo::note
