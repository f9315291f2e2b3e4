/*
 * Tests the page-message parser, the window commands, the event hub and the JSON built for the
 * page. Each message is parsed for a Caller, and the helpers split the result into the refusal
 * text or the accepted call. Later tests feed commands to a fake window and events to a hub. They
 * then read back the calls made and the scripts that would run in each page. Payloads and HTTP
 * replies are checked to reach the page as single JSON values.
 */
#include "core/command_dispatch.h"

#include <gtest/gtest.h>

#include <nlohmann/json.hpp>
#include <vector>

namespace korvo {
namespace {

// An attributed caller on the app's own page; every accepted message in these tests uses it.
const Caller kMainPage{.window = "main", .page = 1, .page_url = "korvo://localhost/notes"};

// Gives the refusal text, or empty when the message was accepted, so an accepted message fails any
// case that expects a refusal.
std::string refusal(std::string_view message, const Caller& caller = kMainPage) {
  const auto parsed = parse_page_message(message, caller);
  const auto* refused = std::get_if<Refusal>(&parsed);
  return refused != nullptr ? refused->message : "";
}

// On a refusal the test is marked failed and a placeholder UnlistenCall is returned so the caller
// can go on. Any std::get of another kind on it then throws.
PageCall accepted(std::string_view message) {
  auto parsed = parse_page_message(message, kMainPage);
  if (const auto* refused = std::get_if<Refusal>(&parsed)) {
    ADD_FAILURE() << message << " refused: " << refused->message;
    return UnlistenCall{};
  }
  return std::get<PageCall>(std::move(parsed));
}

TEST(CommandDispatch, RefusesCallsItCannotAttributeOrDoesNotKnow) {
  const std::string invoke = R"({"kind":"invoke","command":"win_minimize","args":{}})";
  struct Case {
    std::string message;
    Caller caller;
    std::string expected;
  };
  const std::vector<Case> cases{
      {invoke,
       {.window = std::nullopt, .page = 1, .page_url = "korvo://localhost/"},
       std::string(kUnattributedCall)},
      {invoke,
       {.window = "", .page = 1, .page_url = "korvo://localhost/"},
       std::string(kUnattributedCall)},
      {invoke,
       {.window = "main", .page = 2, .page_url = "https://localhost:7443/login"},
       std::string(kForeignPage)},
      {invoke,
       {.window = "main", .page = 2, .page_url = "korvo://localhost.evil/"},
       std::string(kForeignPage)},
      {invoke,
       {.window = "main", .page = 2, .page_url = "korvo://localhost:1/"},
       std::string(kForeignPage)},
      {invoke, {.window = "main", .page = 2, .page_url = "about:blank"}, std::string(kForeignPage)},
      {R"({"kind":"invoke","command":"win_maximize"})", kMainPage, "unknown command: win_maximize"},
      {R"({"kind":"invoke","command":"WIN_CLOSE"})", kMainPage, "unknown command: WIN_CLOSE"},
      {R"({"kind":"invoke","command":"win_close","args":[]})", kMainPage,
       "command arguments must be an object"},
      {R"({"kind":"invoke"})", kMainPage, "\"command\" must be text"},
      {R"({"kind":"eval","code":"1"})", kMainPage, "unknown host message: eval"},
      {R"(["invoke"])", kMainPage, "a host message must be an object"},
      {"{not json", kMainPage, "a host message must be JSON"},
      {R"({"kind":"listen","event":"x","handler":-1})", kMainPage,
       "\"handler\" must be a non-negative integer"},
  };
  for (const auto& [message, caller, expected] : cases) {
    EXPECT_EQ(refusal(message, caller), expected) << message;
  }
}

TEST(CommandDispatch, ReadsTheCallsThePageMakes) {
  const auto open = std::get<InvokeCall>(accepted(
      R"({"kind":"invoke","command":"auth_open","args":{"authorizeUrl":"https://a.test/x"}})"));
  EXPECT_EQ(open.command, Command::kAuthOpen);
  EXPECT_EQ(open.authorize_url, "https://a.test/x");
  // A missing or non-text URL reaches auth_open as empty, which it reports as invalid.
  EXPECT_EQ(std::get<InvokeCall>(
                accepted(R"({"kind":"invoke","command":"auth_open","args":{"authorizeUrl":1}})"))
                .authorize_url,
            "");
  EXPECT_EQ(
      std::get<InvokeCall>(accepted(R"({"kind":"invoke","command":"win_is_maximized"})")).command,
      Command::kWinIsMaximized);
  // Handler ids come back as unsigned numbers; a negative one is refused in the cases above.
  const auto listen = std::get<ListenCall>(
      accepted(R"({"kind":"listen","event":"korvo-auth-callback","handler":7})"));
  EXPECT_EQ(listen.event, "korvo-auth-callback");
  EXPECT_EQ(listen.handler, 7U);
  const auto cancel = std::get<HttpIdCall>(accepted(R"({"kind":"http.cancelBody","id":3})"));
  EXPECT_EQ(cancel.action, HttpAction::kCancelBody);
  EXPECT_EQ(cancel.id, 3U);
}

// Builds an http.open message with defaults. `extra` is appended after them, and the accepted body
// case shows that a key repeated in it is the one read.
std::string http_open(std::string_view url, std::string_view extra = "") {
  return std::string(R"({"kind":"http.open","method":"POST","url":")") + std::string(url) +
         R"(","headers":[["Content-Type","application/json"]],"body":null,"maxRedirections":0)" +
         std::string(extra) + "}";
}

TEST(CommandDispatch, HttpOpenStaysInScopeAndRefusesUnsafeRequests) {
  // The base64 body arrives decoded, and an empty string gives an empty body.
  const auto request = std::get<HttpRequest>(
      accepted(http_open("https://localhost:7444/c/api/notes", R"(,"body":"eyJhIjoxfQ==")")));
  EXPECT_EQ(request.url.href(), "https://localhost:7444/c/api/notes");
  EXPECT_EQ(request.body, R"({"a":1})");
  EXPECT_EQ(request.headers, (HeaderList{{"Content-Type", "application/json"}}));
  EXPECT_EQ(std::get<HttpRequest>(accepted(http_open("https://a.test/", R"(,"body":"")"))).body,
            "");

  // Only https URLs with a host are in scope. A request is refused when its method or a header
  // holds CR LF, a header name has a space, a header is not a pair, the body is neither null nor
  // base64 text, or redirections are negative.
  const std::vector<std::pair<std::string, std::string>> refused{
      {http_open("http://localhost:7444/c/api/notes"), std::string(kOutsideHttpScope)},
      {http_open("file:///etc/passwd"), std::string(kOutsideHttpScope)},
      {http_open("data:text/plain,x"), std::string(kOutsideHttpScope)},
      {http_open("korvo://localhost/index.html"), std::string(kOutsideHttpScope)},
      {http_open("app.korvonote://auth/callback"), std::string(kOutsideHttpScope)},
      {http_open("https://"), std::string(kOutsideHttpScope)},
      {http_open("https://a.test/", R"(,"method":"GET /x HTTP/1.1\r\nHost: b")"),
       "invalid request method"},
      {http_open("https://a.test/", R"(,"headers":[["X-A","1\r\nCookie: s=1"]])"),
       "invalid request header"},
      {http_open("https://a.test/", R"(,"headers":[["X A","1"]])"), "invalid request header"},
      {http_open("https://a.test/", R"(,"headers":[["X-A"]])"),
       "\"headers\" must be a list of name and value pairs"},
      {http_open("https://a.test/", R"(,"body":"not base64!")"), "invalid request body"},
      {http_open("https://a.test/", R"(,"body":[1,2])"), "invalid request body"},
      {http_open("https://a.test/", R"(,"maxRedirections":-1)"), "invalid maximum of redirections"},
  };
  for (const auto& [message, expected] : refused) EXPECT_EQ(refusal(message), expected) << message;
}

// A window in memory; `state` empty means the window system cannot tell.
class FakeWindow : public WindowControl {
 public:
  std::optional<bool> state = false;
  std::vector<std::string> calls;
  [[nodiscard]] std::optional<bool> is_maximized() const override { return state; }
  void minimize() override { calls.emplace_back("minimize"); }
  void maximize() override {
    calls.emplace_back("maximize");
    // `if (state)` tests that a value is present, so an unknown state stays unknown after the
    // call.
    if (state) state = true;
  }
  void unmaximize() override {
    calls.emplace_back("unmaximize");
    if (state) state = false;
  }
  void close() override { calls.emplace_back("close"); }
};

// Toggling reads is_maximized first, then maximizes or unmaximizes. The answer to win_is_maximized
// is JSON text, and the other three commands reply as reply_null does.
TEST(CommandDispatch, WindowCommandsActOnTheWindowAndAnswerAsDocumented) {
  FakeWindow window;
  EXPECT_EQ(run_window_command(Command::kWinIsMaximized, window), (Reply{true, "false"}));
  EXPECT_EQ(run_window_command(Command::kWinToggleMaximize, window), reply_null());
  EXPECT_EQ(run_window_command(Command::kWinIsMaximized, window), (Reply{true, "true"}));
  EXPECT_EQ(run_window_command(Command::kWinToggleMaximize, window), reply_null());
  EXPECT_EQ(run_window_command(Command::kWinMinimize, window), reply_null());
  EXPECT_EQ(run_window_command(Command::kWinClose, window), reply_null());
  EXPECT_EQ(window.calls,
            (std::vector<std::string>{"maximize", "unmaximize", "minimize", "close"}));

  FakeWindow unreadable;
  unreadable.state = std::nullopt;
  // An unknown state is answered as false, so toggling it maximizes.
  EXPECT_EQ(run_window_command(Command::kWinIsMaximized, unreadable), (Reply{true, "false"}));
  run_window_command(Command::kWinToggleMaximize, unreadable);
  EXPECT_EQ(unreadable.calls, std::vector<std::string>{"maximize"});
}

// Page 1 keeps callback handler 1 after handler 3 is removed. Removing handler 1 from the
// cancelled event matches nothing, so handler 2 stays. Page 2 is forgotten entirely, and the
// "other" window's page never hears events sent to "main". Each page gets one delivery that lists
// its handlers as an array.
TEST(CommandDispatch, EventsReachTheSubscribedPagesOfTheTargetWindowOnly) {
  EventHub hub;
  hub.subscribe("main", 1, {.event = "korvo-auth-callback", .handler = 1});
  hub.subscribe("main", 1, {.event = "korvo-auth-cancelled", .handler = 2});
  hub.subscribe("main", 1, {.event = "korvo-auth-callback", .handler = 3});
  hub.subscribe("main", 2, {.event = "korvo-auth-callback", .handler = 1});
  hub.subscribe("other", 3, {.event = "korvo-auth-callback", .handler = 1});
  hub.unsubscribe(1, {.event = "korvo-auth-callback", .handler = 3});
  hub.unsubscribe(1, {.event = "korvo-auth-cancelled", .handler = 1});  // not that event's
  hub.forget_page(2);

  const auto deliveries = hub.emit("main", "korvo-auth-callback", "app.korvonote://auth/callback");
  ASSERT_EQ(deliveries.size(), 1U);
  EXPECT_EQ(deliveries[0].page, 1U);
  EXPECT_EQ(deliveries[0].script,
            "window.__KORVO_HOST_DELIVER__({\"event\":\"korvo-auth-callback\",\"handlers\":[1],"
            "\"payload\":\"app.korvonote://auth/callback\"});");
  EXPECT_EQ(hub.emit("main", "korvo-auth-cancelled", "x").size(), 1U);
  // An event with no subscriber gives no delivery.
  EXPECT_TRUE(hub.emit("main", "korvo-auth-logout", "x").empty());
}

// Whatever a payload holds, it reaches the page as one JSON value and nothing more.
TEST(CommandDispatch, PayloadsAreSerialisedNeverSpliced) {
  // The text holds quotes, a backslash, a closing script tag, U+2028 and U+2029, a newline and an
  // ampersand.
  const std::string hostile = "a\"b'c\\d</script><script>alert(1)</script>\u2028e\u2029f\n&";
  const std::string encoded = script_json_string(hostile);
  // None of these may appear raw in the encoding, yet parsing it as JSON must give back the exact
  // text.
  for (const std::string_view forbidden : {"</script", "\u2028", "\u2029", "\n", "<", ">"}) {
    EXPECT_EQ(encoded.find(forbidden), std::string::npos) << forbidden;
  }
  EXPECT_EQ(nlohmann::json::parse(encoded).get<std::string>(), hostile);
  // An invalid UTF-8 byte is replaced by U+FFFD rather than passed on.
  EXPECT_EQ(script_json_string("\xff"), "\"\\ufffd\"");

  EventHub hub;
  hub.subscribe("main", 1, {.event = "e", .handler = 1});
  const std::string script = hub.emit("main", "e", hostile).at(0).script;
  const std::string prefix = "window.__KORVO_HOST_DELIVER__(";
  ASSERT_TRUE(script.starts_with(prefix));
  ASSERT_TRUE(script.ends_with(");"));
  // Stripping the fixed prefix and the trailing ");" must leave one JSON value that parses.
  const auto message =
      nlohmann::json::parse(script.substr(prefix.size(), script.size() - prefix.size() - 2));
  EXPECT_EQ(message["payload"], hostile);

  // HTTP head replies escape the same way, leaving no '<' in the text. With only a bodyId, no body
  // field is written.
  const Reply head = reply_http_head({.status = 200,
                                      .status_text = "OK</script>",
                                      .url = "https://a.test/\u2028",
                                      .headers = {{"X-A", "\"v\""}},
                                      .body_id = 9});
  EXPECT_EQ(head.value.find('<'), std::string::npos);
  const auto parsed = nlohmann::json::parse(head.value);
  EXPECT_EQ(parsed["statusText"], "OK</script>");
  EXPECT_EQ(parsed["headers"][0][1], "\"v\"");
  EXPECT_EQ(parsed["bodyId"], 9);
  EXPECT_FALSE(parsed.contains("body"));
}

// Base64 padding follows the length: one byte gives two '=', two bytes give one, three give none.
// The three-byte case includes NUL and 0xff.
TEST(HttpHeadReply, CarriesASmallCompleteBodyAsBase64) {
  const std::vector<std::pair<std::string, std::string>> cases = {
      {"", ""},
      {"f", "Zg=="},
      {"fo", "Zm8="},
      {"foo", "Zm9v"},
      {std::string("\0\xff\x10", 3), "AP8Q"}};
  for (const auto& [bytes, encoded] : cases) {
    const auto parsed =
        nlohmann::json::parse(reply_http_head({.status = 200, .body_id = 1, .body = bytes}).value);
    EXPECT_EQ(parsed["body"], encoded);
    // The host's decoding of what the page sends reads it back the same.
    EXPECT_EQ(std::get<HttpRequest>(
                  accepted(http_open("https://a.test/", R"(,"body":")" + encoded + "\"")))
                  .body,
              bytes);
  }
}

}  // namespace
}  // namespace korvo
