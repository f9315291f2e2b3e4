// The page's side of the host: reading a message that a page of the host posted (a command
// call, an event subscription or an HTTP client operation), refusing what it may not do, and
// writing everything that goes back into the page as JSON. Nothing here touches a window: the
// backend carries the parsed call out and hands the results back to the helpers below.
#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "core/commands.h"
#include "core/url.h"

namespace korvo {

// Who posted a message, as the backend knows it.
struct Caller {
  std::optional<std::string> window;  // the label of the window whose page posted it
  std::uint64_t page = 0;             // the backend's id of the posting page's webview
  std::string page_url;               // the address that page shows
};

using HeaderList = std::vector<std::pair<std::string, std::string>>;

struct InvokeCall {
  Command command;
  std::string authorize_url;  // auth_open's argument; empty when absent or not text
  std::string args_json;      // the arguments object as JSON, for commands that read more
};

struct ListenCall {
  std::string event;
  std::uint64_t handler = 0;  // the page's own id for the handler
};

struct UnlistenCall {
  std::string event;
  std::uint64_t handler = 0;
};

struct HttpRequest {
  std::string method;
  Url url;
  HeaderList headers;
  std::optional<std::string> body;  // the raw bytes
  unsigned max_redirections = 0;
};

enum class HttpAction { kSend, kCancel, kCancelBody };

struct HttpIdCall {
  HttpAction action;
  std::uint64_t id = 0;  // the request id for send and cancel, the body id for cancel body
};

using PageCall = std::variant<InvokeCall, ListenCall, UnlistenCall, HttpRequest, HttpIdCall>;

struct Refusal {
  std::string message;  // the error text the page's promise rejects with
};

inline constexpr std::string_view kUnattributedCall = "the call cannot be attributed to a window";
inline constexpr std::string_view kForeignPage = "this page has no access to the host";
inline constexpr std::string_view kOutsideHttpScope = "URL is outside the host HTTP scope";

// Whether `page_url` is a page the host serves from its own origin.
bool is_host_page(std::string_view page_url);

// Reads a message (JSON text) from `caller`'s page. Refused before anything runs: a caller
// without a window, a page not from the host's origin, an unknown command or message kind,
// malformed fields, and HTTP requests outside the scope or with unsafe headers.
std::variant<PageCall, Refusal> parse_page_message(std::string_view json, const Caller& caller);

// A value for a promise in the page: JSON text, or the error text it rejects with.
struct Reply {
  bool ok = true;
  std::string value;
  friend bool operator==(const Reply&, const Reply&) = default;
};

Reply reply_null();
Reply reply_error(std::string message);

// The window as the window commands see it. Methods run on the user-interface thread.
class WindowControl {
 public:
  virtual ~WindowControl() = default;
  // Nothing when the state cannot be read.
  [[nodiscard]] virtual std::optional<bool> is_maximized() const = 0;
  virtual void minimize() = 0;
  virtual void maximize() = 0;
  virtual void unmaximize() = 0;
  virtual void close() = 0;
};

// The four window commands on the calling window. They never fail towards the page.
Reply run_window_command(Command command, WindowControl& window);

struct HttpHead {
  int status = 0;
  std::string status_text;
  std::string url;  // the final address
  HeaderList headers;
  std::uint64_t body_id = 0;
  // A small body that was complete when the head was answered travels with it, which spares
  // the page the body stream's own request.
  std::optional<std::string> body;
};

// The answer to an HTTP send; the id of an opened request.
Reply reply_http_head(const HttpHead& head);
Reply reply_id(std::uint64_t id);

// JSON safe to place anywhere in a page's script: non-ASCII (U+2028 included) and "<", ">",
// "&" are written as \u escapes, invalid UTF-8 as U+FFFD.
std::string script_json_string(std::string_view text);

// The page script's entry point for events; the host calls it with one JSON argument.
inline constexpr std::string_view kDeliverFunction = "__KORVO_HOST_DELIVER__";

// Event subscriptions of every page, by window, and the scripts that deliver an event.
class EventHub {
 public:
  void subscribe(const std::string& window, std::uint64_t page, const ListenCall& call);
  void unsubscribe(std::uint64_t page, const UnlistenCall& call);
  // A page navigated away or closed: its handlers are gone.
  void forget_page(std::uint64_t page);

  struct Delivery {
    std::uint64_t page = 0;
    std::string script;  // to run in that page's main world
    friend bool operator==(const Delivery&, const Delivery&) = default;
  };

  // An event with a text payload sent to `window`: one script per page with subscriptions to
  // `event`, in page order.
  [[nodiscard]] std::vector<Delivery> emit(std::string_view window, std::string_view event,
                                           std::string_view payload) const;

 private:
  struct Subscription {
    std::string window;
    std::string event;
    std::uint64_t handler = 0;
  };
  std::multimap<std::uint64_t, Subscription> by_page_;
};

}  // namespace korvo
