#include "shell/gtk/command_bridge.h"

#include <cmath>
#include <cstdint>
#include <utility>

#include <webkit2/webkit2.h>

#include "shell/gtk/glib_ownership.h"
#include "shell/gtk/webview_window.h"
#include "shell/local_origin.h"
#include "support/hex.h"

namespace norla::shell::gtk {
namespace {

// Pages never run script in these worlds; our scripts there are the only
// ones that can post to the native handlers.
constexpr const char* kTopWorld = "norla-bridge";
constexpr const char* kFrameWorld = "norla-bridge-frames";
constexpr const char* kTopHandler = "norla";
constexpr const char* kFrameHandler = "norlaFrame";

// Main world, every frame: the page's function. Calls and answers cross to
// the isolated world as DOM events on this frame's own document, which no
// page of another origin can reach. Texts only: objects do not cross worlds.
constexpr std::string_view kPageScript = R"JS((() => {
  const doc = document;
  const listen = EventTarget.prototype.addEventListener;
  const dispatch = EventTarget.prototype.dispatchEvent;
  const Custom = CustomEvent, P = Promise, toJson = JSON.stringify, fromJson = JSON.parse;
  const pending = new Map();
  let next = 0;
  listen.call(doc, "norla:reply", (event) => {
    let answer;
    try { answer = fromJson(event.detail); } catch (_) { return; }
    const call = answer && pending.get(answer.id);
    if (!call) return;
    pending.delete(answer.id);
    if (answer.ok) call.resolve(answer.value === undefined ? null : answer.value);
    else call.reject(new Error(String(answer.error)));
  });
  Object.defineProperty(window, "__norlaInvoke", {
    value: function __norlaInvoke(command, args) {
      return new P((resolve, reject) => {
        const id = ++next;
        const text = toJson({ id, cmd: String(command), args: args === undefined ? null : args });
        pending.set(id, { resolve, reject });
        dispatch.call(doc, new Custom("norla:invoke", { detail: text }));
      });
    },
  });
})();)JS";

// Isolated world: forwards this frame's calls to its native handler. The
// top frame's world goes to the handler that decides; the other frames'
// world to one that refuses (the engine cannot say which page they show).
// Views opened by a page share these scripts, so the top frame's calls also
// carry the token that the native side gives the window's own view at each
// commit (and a void one to the others); calls wait for it.
constexpr std::string_view kWorldScript = R"JS((() => {
  if ((window === window.top) !== @TOP@) return;
  const handler = window.webkit.messageHandlers["@HANDLER@"];
  let token = typeof window.__norlaToken === "string" ? window.__norlaToken : null;
  const waiting = [];
  const reply = (id, ok, value, error) => document.dispatchEvent(
    new CustomEvent("norla:reply", { detail: JSON.stringify({ id, ok, value, error }) }));
  const send = (call) => {
    let sent;
    try {
      sent = handler.postMessage(JSON.stringify({ token, cmd: call.cmd, args: call.args }));
    } catch (e) { reply(call.id, false, undefined, String(e)); return; }
    Promise.resolve(sent).then((value) => reply(call.id, true, value),
      (e) => reply(call.id, false, undefined, e instanceof Error ? e.message : String(e)));
  };
  Object.defineProperty(window, "__norlaToken", {
    set(value) { token = String(value); waiting.splice(0).forEach(send); },
  });
  document.addEventListener("norla:invoke", (event) => {
    if (typeof event.detail !== "string") return;
    let call;
    try { call = JSON.parse(event.detail); } catch (_) { return; }
    if (!call || typeof call !== "object") return;
    if (@TOP@ && token === null) waiting.push(call); else send(call);
  });
})();)JS";

// The message-dialog plug-in's page script. Nothing grants its command, so
// the call is refused quietly and no dialog shows; confirm answers false at
// once, since a promise would be truthy and let `if (confirm(...))` go ahead.
constexpr std::string_view kDialogScript = R"JS((() => {
  const invoke = window.__norlaInvoke;
  if (typeof invoke !== "function") return;
  const ask = (message) => {
    try { invoke("@DIALOG@", { message: message === undefined ? "" : String(message) }).catch(() => {}); } catch (_) {}
  };
  window.alert = function alert(message) { ask(message); };
  window.confirm = function confirm(message) { ask(message); return false; };
})();)JS";

std::string fill(std::string_view text, std::string_view key, std::string_view value) {
  std::string out(text);
  for (auto at = out.find(key); at != std::string::npos; at = out.find(key, at + value.size()))
    out.replace(at, key.size(), value);
  return out;
}

void add_script(WebKitUserContentManager* content, const std::string& source, WebKitUserContentInjectedFrames frames,
                const char* world) {
  WebKitUserScript* script =
      world != nullptr ? webkit_user_script_new_for_world(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                          world, nullptr, nullptr)
                       : webkit_user_script_new(source.c_str(), frames, WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START,
                                                nullptr, nullptr);
  webkit_user_content_manager_add_script(content, script);
  webkit_user_script_unref(script);
}

const Url& local_origin() {
  static const Url url = *Url::parse(kLocalOrigin);
  return url;
}

bool same_place(const Url& a, const Url& b) {
  return a.scheme() == b.scheme() && a.host() == b.host() && a.port() == b.port();
}

struct BridgeState {
  std::weak_ptr<GtkWebviewWindow> window;
  const ResolvedGrants* grants = nullptr;
  std::optional<Url> committed;  // the top frame's document, as the engine committed it
  std::string token;             // given to that document's bridge world
};
using SharedState = std::shared_ptr<BridgeState>;

SharedState& state_of(gpointer data) { return *static_cast<SharedState*>(data); }

void answer(JSCValue* value, WebKitScriptMessageReply* reply, BridgeState& state, bool top_frame) {
  std::string text;
  if (jsc_value_is_string(value)) {
    g_autofree char* s = jsc_value_to_string(value);
    text = s;
  }
  auto window = state.window.lock();
  Result<nlohmann::json> result = fail("the window is closed");
  if (window) {
    BridgeCommands commands;
    commands.set_background_color = [weak = state.window](Color color) -> Status {
      auto w = weak.lock();
      if (!w) return fail("the window is closed");
      return w->set_background_color(color);
    };
    // Only the window's own document holds the token; for anyone else the
    // engine does not vouch for a page.
    auto call = decode_bridge_message(text);
    bool vouched = top_frame && call && !state.token.empty() && call->token == state.token;
    result = answer_bridge_call(*state.grants, window->label(), vouched ? state.committed : std::nullopt, text,
                                commands);
  }
  if (!result) {
    webkit_script_message_reply_return_error_message(reply, result.error().message.c_str());
    return;
  }
  g_autoptr(JSCValue) out = jsc_value_new_from_json(jsc_value_get_context(value), result->dump().c_str());
  webkit_script_message_reply_return_value(reply, out);
}

gboolean on_top_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  answer(value, reply, *state_of(data), true);
  return TRUE;
}

gboolean on_frame_call(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* reply, gpointer data) {
  answer(value, reply, *state_of(data), false);
  return TRUE;
}

void give_token(WebKitWebView* view, const std::string& token) {
  std::string script = "window.__norlaToken = \"" + token + "\";";
  webkit_web_view_evaluate_javascript(view, script.c_str(), static_cast<gssize>(script.size()), kTopWorld, nullptr,
                                      nullptr, nullptr, nullptr);
}

void on_load_changed(WebKitWebView* view, WebKitLoadEvent event, gpointer data) {
  if (event != WEBKIT_LOAD_COMMITTED) return;
  auto& state = *state_of(data);
  const char* uri = webkit_web_view_get_uri(view);
  auto url = uri != nullptr ? Url::parse(uri) : fail("no URI");
  state.committed = url ? std::optional<Url>(std::move(*url)) : std::nullopt;
  state.token = random_hex(16);
  give_token(view, state.token);
}

// The URI also moves ahead of a load, to the one being requested; only a
// change within the committed origin (history and fragment changes of the
// same document) is taken.
void on_uri_changed(WebKitWebView* view, GParamSpec*, gpointer data) {
  auto& state = *state_of(data);
  const char* uri = webkit_web_view_get_uri(view);
  if (uri == nullptr || !state.committed) return;
  if (auto url = Url::parse(uri); url && same_place(*url, *state.committed)) state.committed = std::move(*url);
}

template <class F>
void connect(gpointer instance, const char* signal, F handler, const SharedState& state) {
  connect_owning(instance, signal, G_CALLBACK(handler), new SharedState(state));
}

std::string describe(const nlohmann::json& j) {
  std::string s = j.dump();
  return s.size() > 40 ? s.substr(0, 40) + "..." : s;
}

}  // namespace

Result<BridgeMessage> decode_bridge_message(std::string_view text) {
  auto j = nlohmann::json::parse(text, nullptr, false);
  if (j.is_discarded() || !j.is_object()) return fail("invalid command call: not a JSON object");
  auto cmd = j.find("cmd");
  if (cmd == j.end() || !cmd->is_string()) return fail("invalid command call: no command name");
  BridgeMessage m;
  m.command = cmd->get<std::string>();
  if (auto args = j.find("args"); args != j.end()) m.args = *args;
  if (auto token = j.find("token"); token != j.end() && token->is_string()) m.token = token->get<std::string>();
  return m;
}

Result<Color> decode_background_color(const nlohmann::json& args) {
  const nlohmann::json* value = nullptr;
  if (args.is_object())
    if (auto it = args.find("value"); it != args.end()) value = &*it;
  if (value == nullptr || !value->is_array() || value->size() != 4)
    return fail("the colour must be a list [r, g, b, a] in args.value");
  std::uint8_t parts[4];
  for (std::size_t i = 0; i < 4; ++i) {
    const auto& v = (*value)[i];
    double d = v.is_number() ? v.get<double>() : -1;
    if (d < 0 || d > 255 || d != std::floor(d))
      return fail("the colour's part " + std::to_string(i + 1) + " must be a whole number 0-255, not " +
                  describe(v));
    parts[i] = static_cast<std::uint8_t>(d);
  }
  return Color{parts[0], parts[1], parts[2], parts[3]};
}

Result<nlohmann::json> answer_bridge_call(const ResolvedGrants& grants, std::string_view label,
                                          const std::optional<Url>& page, std::string_view message,
                                          const BridgeCommands& commands) {
  auto call = decode_bridge_message(message);
  if (!call) return tl::unexpected(call.error());
  CommandCall access{call->command, label, label, page ? &*page : nullptr};
  if (allowed_grants(grants, access, local_origin()).empty()) return fail(refusal_message(call->command));
  if (call->command == kSetBackgroundColorCommand && commands.set_background_color) {
    auto color = decode_background_color(call->args);
    if (!color) return fail(call->command + ": " + color.error().message);
    if (auto ok = commands.set_background_color(*color); !ok) return fail(call->command + ": " + ok.error().message);
    return nlohmann::json(nullptr);
  }
  return fail(call->command + " not handled: no such command");
}

void add_command_bridge_scripts(WebKitUserContentManager* content) {
  add_script(content, std::string(kPageScript), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, nullptr);
  add_script(content, fill(fill(kWorldScript, "@TOP@", "true"), "@HANDLER@", kTopHandler),
             WEBKIT_USER_CONTENT_INJECT_TOP_FRAME, kTopWorld);
  add_script(content, fill(fill(kWorldScript, "@TOP@", "false"), "@HANDLER@", kFrameHandler),
             WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES, kFrameWorld);
  add_script(content, fill(kDialogScript, "@DIALOG@", kDialogMessageCommand), WEBKIT_USER_CONTENT_INJECT_ALL_FRAMES,
             nullptr);
}

void attach_command_bridge(WebKitWebView* view, const std::shared_ptr<GtkWebviewWindow>& window,
                           const ResolvedGrants& grants) {
  auto state = std::make_shared<BridgeState>();
  state->window = window;
  state->grants = &grants;
  WebKitUserContentManager* content = webkit_web_view_get_user_content_manager(view);
  // Connected before registering, so no call is missed.
  connect(content, "script-message-with-reply-received::norla", on_top_call, state);
  connect(content, "script-message-with-reply-received::norlaFrame", on_frame_call, state);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kTopHandler, kTopWorld);
  webkit_user_content_manager_register_script_message_handler_with_reply(content, kFrameHandler, kFrameWorld);
  connect(view, "load-changed", on_load_changed, state);
  connect(view, "notify::uri", on_uri_changed, state);
}

void refuse_command_bridge(WebKitWebView* view) {
  g_signal_connect(view, "load-changed", G_CALLBACK(+[](WebKitWebView* v, WebKitLoadEvent event, gpointer) {
                     if (event == WEBKIT_LOAD_COMMITTED) give_token(v, "");
                   }),
                   nullptr);
}

}  // namespace norla::shell::gtk
