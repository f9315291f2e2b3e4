/*
 * Connects the host's own web pages to host code over a script message channel. new_page builds
 * each webview's user content manager with the interface script and the channel, and attach later
 * binds it to the webview and its window. A message then passes through on_message, handle and
 * run: it becomes a Caller, is parsed, and goes to window commands, drag moves, subscriptions, the
 * set callbacks or the HTTP client, answering through a ReplyFn. emit sends host events back into
 * the pages that subscribed.
 */
#include "gtk/page_bridge.h"

#include <jsc/jsc.h>

#include <array>
#include <utility>

#include "core/app_config.h"
#include "core/sign_in_navigation.h"
#include "core/window_drag.h"
#include "gtk/http_client.h"
#include "gtk/page_scripts.h"

namespace korvo::gtk {

namespace {

// The channel's name in `window.webkit.messageHandlers`.
constexpr const char* kChannel = "korvoHost";

// Lets the shared_ptr below release the reply with WebKit's unref instead of delete.
struct ReplyUnref {
  void operator()(WebKitScriptMessageReply* reply) const {
    webkit_script_message_reply_unref(reply);
  }
};

// Answers one message, whenever the answer is ready (always on the user-interface thread).
ReplyFn reply_to(WebKitScriptMessageReply* reply, JSCContext* context) {
  // Reply and context are both referenced so the answer may come after on_message returns; the
  // last copy of the ReplyFn releases both.
  auto held = std::shared_ptr<WebKitScriptMessageReply>(webkit_script_message_reply_ref(reply),
                                                        ReplyUnref{});
  auto held_context = std::shared_ptr<JSCContext>(JSC_CONTEXT(g_object_ref(context)),
                                                  [](JSCContext* c) { g_object_unref(c); });
  return [held, held_context](const Reply& answer) {
    // A failed Reply carries error text in value; a successful one carries JSON, turned into a
    // value in the page's own JS context.
    if (!answer.ok) {
      webkit_script_message_reply_return_error_message(held.get(), answer.value.c_str());
      return;
    }
    const GObjectPtr<JSCValue> value(
        jsc_value_new_from_json(held_context.get(), answer.value.c_str()));
    webkit_script_message_reply_return_value(held.get(), value.get());
  };
}

}  // namespace

// Each Page was connected with its own address as data; disconnecting stops callbacks from
// reaching Page objects about to be freed.
PageBridge::~PageBridge() {
  for (auto& [id, page] : pages_) {
    if (page->view != nullptr) g_signal_handlers_disconnect_by_data(page->view, page.get());
    g_signal_handlers_disconnect_by_data(page->manager.get(), page.get());
  }
}

WebKitUserContentManager* PageBridge::new_page(const std::string& window_label) {
  auto page = std::make_unique<Page>();
  page->bridge = this;
  // Ids start at 1 and only grow (first page 1, second 2), so no two pages share an EventHub key.
  page->id = next_page_++;
  page->window_label = window_label;
  page->manager.reset(webkit_user_content_manager_new());
  WebKitUserContentManager* manager = page->manager.get();

  // Only the top frame of a page from the host's own origin gets the interface, before any of
  // the page's own scripts run. Messages from anywhere else are refused again on arrival.
  const std::string allowed = std::string(kOrigin) + "/*";
  // WebKit takes the allow list as a null-terminated array.
  std::array<const char*, 2> allow_list{allowed.c_str(), nullptr};
  const std::string source(kHostInterfaceScript);
  WebKitUserScript* script = webkit_user_script_new(
      source.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
      WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow_list.data(), nullptr);
  webkit_user_content_manager_add_script(manager, script);
  webkit_user_script_unref(script);

  // The detail makes only messages posted to korvoHost reach on_message.
  const std::string signal = std::string("script-message-with-reply-received::") + kChannel;
  g_signal_connect(manager, signal.c_str(), G_CALLBACK(on_message), page.get());
  webkit_user_content_manager_register_script_message_handler_with_reply(manager, kChannel,
                                                                         nullptr);
  // Behind a unique_ptr, page.get() stays valid as signal data while the map changes.
  pages_.emplace(page->id, std::move(page));
  return manager;
}

// Linear scan by manager; an unknown manager is ignored. The PressTracker made here serves the
// drag path in handle.
void PageBridge::attach(WebKitUserContentManager* manager, WebKitWebView* view, GtkWindow* window) {
  for (auto& [id, page] : pages_) {
    if (page->manager.get() != manager) continue;
    page->view = view;
    page->window = window;
    page->presses = std::make_unique<PressTracker>(GTK_WIDGET(view));
    g_signal_connect(view, "load-changed", G_CALLBACK(on_load_changed), page.get());
    g_signal_connect(view, "destroy", G_CALLBACK(on_destroy), page.get());
    return;
  }
}

gboolean PageBridge::on_message(WebKitUserContentManager* /*manager*/, JSCValue* value,
                                WebKitScriptMessageReply* reply, gpointer data) {
  auto& page = *static_cast<Page*>(data);
  // The page script posts JSON text; anything else is read as JSON all the same, so that it is
  // refused by the same rules.
  char* text =
      jsc_value_is_string(value) ? jsc_value_to_string(value) : jsc_value_to_json(value, 0);
  // A null conversion result is read as an empty message.
  const std::string message = text != nullptr ? text : "";
  g_free(text);
  page.bridge->handle(page, message, reply_to(reply, jsc_value_get_context(value)));
  // TRUE tells WebKit the message is handled; the referenced reply is answered through the
  // ReplyFn, now or later.
  return TRUE;
}

void PageBridge::handle(Page& page, const std::string& message, const ReplyFn& reply) {
  Caller caller;
  // A window label is set only once attach has given both view and window; page.presses then
  // exists too, which the drag path relies on.
  if (page.view != nullptr && page.window != nullptr) caller.window = page.window_label;
  caller.page = page.id;
  const char* uri = page.view != nullptr ? webkit_web_view_get_uri(page.view) : nullptr;
  caller.page_url = uri != nullptr ? uri : "";

  // The drag move shares the attribution rules of every other call.
  if (caller.window && is_host_page(caller.page_url) && is_drag_start_message(message)) {
    page.presses->begin_move(page.window);
    reply(reply_null());
    return;
  }
  // Other messages are parsed against the caller; a Refusal answers as an error with its text.
  auto parsed = parse_page_message(message, caller);
  if (auto* refused = std::get_if<Refusal>(&parsed)) {
    reply(reply_error(refused->message));
    return;
  }
  run(page, std::get<PageCall>(std::move(parsed)), reply);
}

void PageBridge::run(Page& page, PageCall call, const ReplyFn& reply) {
  if (auto* invoke = std::get_if<InvokeCall>(&call)) {
    // Export and certificate trust are checked first, then every command but kAuthOpen goes to
    // window control.
    if (invoke->command == Command::kExportSave) {
      if (export_save_) {
        export_save_(invoke->args_json, reply);
      } else {
        reply(reply_error("export is unavailable"));
      }
      return;
    }
    if (invoke->command == Command::kTrustLocalCertificate) {
      if (trust_local_certificate_ && page.view != nullptr) {
        trust_local_certificate_(webkit_web_view_get_network_session(page.view), invoke->args_json,
                                 reply);
      } else {
        // No handler or a destroyed view still answers null, where a missing export handler
        // answers an error.
        reply(reply_null());
      }
      return;
    }
    if (invoke->command != Command::kAuthOpen) {
      GtkWindowControl window(page.window);
      reply(run_window_command(invoke->command, window));
      return;
    }
    if (!auth_open_) {
      reply(reply_error(std::string(kMainWindowUnavailable)));
      return;
    }
    // No failure answers null; a failure text answers as that error.
    auth_open_(invoke->authorize_url, [reply](std::optional<std::string> failure) {
      reply(failure ? reply_error(*failure) : reply_null());
    });
    return;
  }
  if (auto* listen = std::get_if<ListenCall>(&call)) {
    events_.subscribe(page.window_label, page.id, *listen);
    reply(reply_null());
    return;
  }
  if (auto* unlisten = std::get_if<UnlistenCall>(&call)) {
    events_.unsubscribe(page.id, *unlisten);
    reply(reply_null());
    return;
  }
  // Only the HTTP calls below need the client.
  if (http_ == nullptr) {
    reply(reply_error("the host HTTP client is unavailable"));
    return;
  }
  if (auto* request = std::get_if<HttpRequest>(&call)) {
    reply(reply_id(http_->open(std::move(*request))));
    return;
  }
  const auto& id_call = std::get<HttpIdCall>(call);
  switch (id_call.action) {
    case HttpAction::kSend:
      // The reply goes on to the client, which answers it; cancel and cancel_body answer null at
      // once below.
      http_->send(id_call.id, reply);
      return;
    case HttpAction::kCancel:
      http_->cancel(id_call.id);
      break;
    case HttpAction::kCancelBody:
      http_->cancel_body(id_call.id);
      break;
  }
  reply(reply_null());
}

void PageBridge::emit(std::string_view window, std::string_view event, std::string_view payload) {
  for (const auto& delivery : events_.emit(window, event, payload)) {
    const auto found = pages_.find(delivery.page);
    // Skips pages no longer known and views already destroyed.
    if (found == pages_.end() || found->second->view == nullptr) continue;
    // No callback is given: the script's result and any error are dropped.
    webkit_web_view_evaluate_javascript(found->second->view, delivery.script.c_str(),
                                        static_cast<gssize>(delivery.script.size()), nullptr,
                                        nullptr, nullptr, nullptr, nullptr);
  }
}

// A new document starts without subscriptions: the old page's handlers went with it.
void PageBridge::on_load_changed(WebKitWebView* /*view*/, WebKitLoadEvent event, gpointer data) {
  // During STARTED and REDIRECTED the old document still shows and keeps its subscriptions.
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& page = *static_cast<Page*>(data);
  page.bridge->events_.forget_page(page.id);
}

// The Page itself stays in pages_ without view or window, so emit skips it.
void PageBridge::on_destroy(GtkWidget* /*view*/, gpointer data) {
  auto& page = *static_cast<Page*>(data);
  page.bridge->events_.forget_page(page.id);
  page.view = nullptr;
  page.window = nullptr;
}

}  // namespace korvo::gtk
