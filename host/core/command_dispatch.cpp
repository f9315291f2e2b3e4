/*
 * Turns the JSON text a page posts into a typed call or a refusal, and writes replies and event
 * scripts back as JSON that can sit inside a script. parse_page_message checks the caller's window
 * and origin first, then parse_call picks a parser by "kind". Those parsers report a bad field by
 * throwing Malformed, which only parse_page_message catches and turns into a Refusal. Every
 * structured reply passes through to_script_json. EventHub stores subscriptions in a multimap
 * keyed by page id, and emit groups them into one delivery script per page.
 */
#include "core/command_dispatch.h"

#include <algorithm>
#include <nlohmann/json.hpp>

#include "core/app_config.h"
#include "core/http_scope.h"

namespace korvo {

namespace {

using nlohmann::json;

// A page asking for more redirections than this is clamped to it, not refused.
constexpr unsigned kMaxRedirections = 20;

// Only parse_page_message catches this, and the message becomes the Refusal text the page's
// promise rejects with.
struct Malformed {
  std::string message;
};

const json& field(const json& message, const char* name) {
  // A static null lets a missing field be returned by reference like a present one, so callers
  // treat an absent field and an explicit null the same way.
  static const json kNull;
  const auto found = message.find(name);
  return found == message.end() ? kNull : *found;
}

std::string text_field(const json& message, const char* name) {
  const json& value = field(message, name);
  // A missing field also lands here: for example, no "method" yields the refusal "\"method\" must
  // be text".
  if (!value.is_string()) throw Malformed{std::string("\"") + name + "\" must be text"};
  return value.get<std::string>();
}

std::uint64_t id_field(const json& message, const char* name) {
  const json& value = field(message, name);
  // Negative numbers and any number parsed as floating point, such as 3.0, are refused.
  if (!value.is_number_unsigned()) {
    throw Malformed{std::string("\"") + name + "\" must be a non-negative integer"};
  }
  return value.get<std::uint64_t>();
}

// RFC 9110 token characters: what a method or a header name may consist of.
bool is_token(std::string_view text) {
  // An empty text is not a token.
  return !text.empty() && std::all_of(text.begin(), text.end(), [](char c) {
    return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') ||
           std::string_view("!#$%&'*+-.^_`|~").find(c) != std::string_view::npos;
  });
}

// A value may not end the header line early or smuggle another one in.
bool is_header_value(std::string_view text) {
  // Only CR, LF and NUL are refused; other control characters such as tab pass.
  return std::none_of(text.begin(), text.end(),
                      [](char c) { return c == '\r' || c == '\n' || c == '\0'; });
}

constexpr std::string_view kBase64Alphabet =
    "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";

// Encodes each group of three bytes as four characters and pads a short final group with '='. For
// example, "M" gives the group 0x4D0000, whose first two 6-bit indexes are 19 and 16, so the
// result is "TQ==".
std::string encode_base64(std::string_view bytes) {
  std::string out;
  out.reserve((bytes.size() + 2) / 3 * 4);
  for (std::size_t at = 0; at < bytes.size(); at += 3) {
    const std::size_t n = std::min<std::size_t>(3, bytes.size() - at);
    std::uint32_t group = 0;
    for (std::size_t i = 0; i < 3; ++i) {
      group = (group << 8U) | (i < n ? static_cast<unsigned char>(bytes[at + i]) : 0U);
    }
    for (std::size_t i = 0; i < 4; ++i) {
      // n bytes carry 8n bits, which fill n + 1 characters, so positions past n are padding.
      out += i <= n ? kBase64Alphabet[(group >> (18 - 6 * i)) & 0x3FU] : '=';
    }
  }
  return out;
}

// Any number of trailing '=' is dropped. Each character then adds 6 bits, and a byte is written
// whenever 8 bits are available; leftover bits are discarded. For example, "TQ" gives 12 bits,
// which is one byte 0x4D and 4 discarded bits. A length of 1 modulo 4 is refused because one
// character cannot complete a byte.
std::optional<std::string> decode_base64(std::string_view text) {
  static constexpr std::string_view kAlphabet = kBase64Alphabet;
  while (!text.empty() && text.back() == '=') text.remove_suffix(1);
  if (text.size() % 4 == 1) return std::nullopt;
  std::string out;
  out.reserve(text.size() * 3 / 4);
  unsigned bits = 0;
  int count = 0;
  for (const char c : text) {
    const auto value = kAlphabet.find(c);
    if (value == std::string_view::npos) return std::nullopt;
    bits = (bits << 6U) | static_cast<unsigned>(value);
    count += 6;
    if (count >= 8) {
      count -= 8;
      out += static_cast<char>((bits >> static_cast<unsigned>(count)) & 0xFFU);
    }
  }
  return out;
}

HttpRequest parse_http_open(const json& message) {
  HttpRequest request;
  request.method = text_field(message, "method");
  if (!is_token(request.method)) throw Malformed{"invalid request method"};
  auto url = parse_url(text_field(message, "url"));
  // Refused here, before the backend can start any network activity.
  if (!url || !in_http_scope(*url)) throw Malformed{std::string(kOutsideHttpScope)};
  request.url = std::move(*url);
  const json& headers = field(message, "headers");
  if (!headers.is_array()) throw Malformed{"\"headers\" must be a list of name and value pairs"};
  for (const auto& pair : headers) {
    // Each header has to be an array of exactly two strings, name first.
    if (!pair.is_array() || pair.size() != 2 || !pair[0].is_string() || !pair[1].is_string()) {
      throw Malformed{"\"headers\" must be a list of name and value pairs"};
    }
    auto name = pair[0].get<std::string>();
    auto value = pair[1].get<std::string>();
    if (!is_token(name) || !is_header_value(value)) throw Malformed{"invalid request header"};
    // Repeated names are kept, in the order the page sent them.
    request.headers.emplace_back(std::move(name), std::move(value));
  }
  const json& body = field(message, "body");
  // An absent or null body means no body. A text body is base64 and is decoded into the raw bytes.
  if (body.is_string()) {
    request.body = decode_base64(body.get<std::string>());
    if (!request.body) throw Malformed{"invalid request body"};
  } else if (!body.is_null()) {
    throw Malformed{"invalid request body"};
  }
  const json& redirections = field(message, "maxRedirections");
  if (!redirections.is_null()) {
    if (!redirections.is_number_unsigned()) throw Malformed{"invalid maximum of redirections"};
    // For example, 50 becomes 20. An absent field leaves the default of 0.
    request.max_redirections = static_cast<unsigned>(
        std::min<std::uint64_t>(redirections.get<std::uint64_t>(), kMaxRedirections));
  }
  return request;
}

PageCall parse_invoke(const json& message) {
  const std::string name = text_field(message, "command");
  const auto entry = find_command(name);
  if (!entry) throw Malformed{"unknown command: " + name};
  const json& args = field(message, "args");
  if (!args.is_null() && !args.is_object()) throw Malformed{"command arguments must be an object"};
  // args_json stays empty when the page sent no arguments.
  InvokeCall call{.command = entry->command, .authorize_url = {}, .args_json = {}};
  if (args.is_object()) {
    call.args_json = args.dump();
    const json& url = field(args, "authorizeUrl");
    // An authorizeUrl that is not text is ignored, which leaves authorize_url empty.
    if (url.is_string()) call.authorize_url = url.get<std::string>();
  }
  return call;
}

PageCall parse_call(const json& message) {
  if (!message.is_object()) throw Malformed{"a host message must be an object"};
  const std::string kind = text_field(message, "kind");
  // Any kind not listed below falls through to the Malformed at the end.
  if (kind == "invoke") return parse_invoke(message);
  if (kind == "listen") {
    return ListenCall{.event = text_field(message, "event"),
                      .handler = id_field(message, "handler")};
  }
  if (kind == "unlisten") {
    return UnlistenCall{.event = text_field(message, "event"),
                        .handler = id_field(message, "handler")};
  }
  if (kind == "http.open") return parse_http_open(message);
  if (kind == "http.send")
    return HttpIdCall{.action = HttpAction::kSend, .id = id_field(message, "id")};
  if (kind == "http.cancel") {
    return HttpIdCall{.action = HttpAction::kCancel, .id = id_field(message, "id")};
  }
  if (kind == "http.cancelBody") {
    return HttpIdCall{.action = HttpAction::kCancelBody, .id = id_field(message, "id")};
  }
  throw Malformed{"unknown host message: " + kind};
}

// ensure_ascii writes every non-ASCII character (U+2028 and U+2029 included) as \u escapes;
// the HTML-sensitive characters then only occur inside strings and get escaped the same way.
std::string to_script_json(const json& value) {
  // The dump is compact and escapes everything outside ASCII. With replace, invalid UTF-8 becomes
  // U+FFFD instead of making dump throw.
  const std::string dumped = value.dump(-1, ' ', true, json::error_handler_t::replace);
  std::string out;
  out.reserve(dumped.size());
  for (const char c : dumped) {
    switch (c) {
      case '<':
        out += "\\u003c";
        break;
      case '>':
        out += "\\u003e";
        break;
      case '&':
        out += "\\u0026";
        break;
      default:
        out += c;
    }
  }
  return out;
}

}  // namespace

bool is_host_page(std::string_view page_url) {
  const auto url = parse_url(page_url);
  const auto origin = parse_url(kOrigin);
  return url && origin && url->scheme == origin->scheme && url->host == origin->host &&
         url->port == origin->port && url->username.empty() && url->password.empty();
}

std::variant<PageCall, Refusal> parse_page_message(std::string_view text, const Caller& caller) {
  // Attribution and origin are checked before the text is parsed, so a foreign page never learns
  // anything about its JSON.
  if (!caller.window || caller.window->empty()) return Refusal{std::string(kUnattributedCall)};
  if (!is_host_page(caller.page_url)) return Refusal{std::string(kForeignPage)};
  // With exceptions turned off, invalid JSON produces a discarded value instead of throwing.
  const json message = json::parse(text, nullptr, false);
  if (message.is_discarded()) return Refusal{"a host message must be JSON"};
  try {
    return parse_call(message);
  } catch (const Malformed& malformed) {
    return Refusal{malformed.message};
  }
}

Reply reply_null() { return {.ok = true, .value = "null"}; }
Reply reply_error(std::string message) { return {.ok = false, .value = std::move(message)}; }

Reply run_window_command(Command command, WindowControl& window) {
  switch (command) {
    case Command::kWinMinimize:
      window.minimize();
      return reply_null();
    case Command::kWinToggleMaximize:
      // A state that cannot be read counts as not maximized.
      if (window.is_maximized().value_or(false)) {
        window.unmaximize();
      } else {
        window.maximize();
      }
      return reply_null();
    case Command::kWinClose:
      window.close();
      return reply_null();
    case Command::kWinIsMaximized:
      // The value is JSON text, "true" or "false", not a quoted string.
      return {.ok = true, .value = window.is_maximized().value_or(false) ? "true" : "false"};
    case Command::kAuthOpen:
    case Command::kExportSave:
    case Command::kTrustLocalCertificate:
      // These commands are carried out elsewhere; if one reaches here, it gets an error reply.
      break;
  }
  return reply_error("not a window command");
}

Reply reply_http_head(const HttpHead& head) {
  json headers = json::array();
  // Headers go out as [name, value] arrays in their stored order, so repeated names survive.
  for (const auto& [name, value] : head.headers) headers.push_back({name, value});
  json value = {{"status", head.status},
                {"statusText", head.status_text},
                {"url", head.url},
                {"headers", headers},
                {"bodyId", head.body_id}};
  // Bytes may not be valid UTF-8, so the body travels as base64. It is left out entirely when
  // there is none.
  if (head.body) value["body"] = encode_base64(*head.body);
  return {.ok = true, .value = to_script_json(value)};
}

Reply reply_id(std::uint64_t id) { return {.ok = true, .value = std::to_string(id)}; }

// Wrapping the text in json makes it a JSON string literal, quoted and escaped.
std::string script_json_string(std::string_view text) { return to_script_json(json(text)); }

void EventHub::subscribe(const std::string& window, std::uint64_t page, const ListenCall& call) {
  // The multimap keeps duplicates. A handler subscribed twice is stored twice and listed twice by
  // emit.
  by_page_.emplace(page,
                   Subscription{.window = window, .event = call.event, .handler = call.handler});
}

void EventHub::unsubscribe(std::uint64_t page, const UnlistenCall& call) {
  auto [first, last] = by_page_.equal_range(page);
  for (auto it = first; it != last; ++it) {
    // Only the first matching subscription is removed, so a duplicate needs one unlisten per
    // listen.
    if (it->second.event == call.event && it->second.handler == call.handler) {
      by_page_.erase(it);
      return;
    }
  }
}

// Erasing by key removes every subscription of that page.
void EventHub::forget_page(std::uint64_t page) { by_page_.erase(page); }

std::vector<EventHub::Delivery> EventHub::emit(std::string_view window, std::string_view event,
                                               std::string_view payload) const {
  std::vector<Delivery> deliveries;
  // The inner loop advances it through all entries with the same page. Keys are sorted, so
  // deliveries come out in ascending page id.
  for (auto it = by_page_.begin(); it != by_page_.end();) {
    const std::uint64_t page = it->first;
    json handlers = json::array();
    for (; it != by_page_.end() && it->first == page; ++it) {
      if (it->second.window == window && it->second.event == event) {
        handlers.push_back(it->second.handler);
      }
    }
    // A page without a matching subscription gets no script. it has already moved past that page,
    // so continue is enough.
    if (handlers.empty()) continue;
    const json message = {{"event", event}, {"handlers", handlers}, {"payload", payload}};
    // For example: window.__KORVO_HOST_DELIVER__({"event":"e","handlers":[3],"payload":"p"}); the
    // payload is always sent as a JSON string.
    deliveries.push_back({.page = page,
                          .script = "window." + std::string(kDeliverFunction) + "(" +
                                    to_script_json(message) + ");"});
  }
  return deliveries;
}

}  // namespace korvo
