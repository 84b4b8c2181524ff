// The page-to-native command bridge: `window.__norlaInvoke(command, args)`
// in the page, a promise settled by the native side after the access
// decision. Only the top frame of the window's own view is believed, so the
// calling page's URL is the one the engine last committed in that view.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include <nlohmann/json.hpp>

#include "shell/permissions.h"
#include "shell/types.h"
#include "support/error.h"
#include "support/url.h"

typedef struct _WebKitUserContentManager WebKitUserContentManager;
typedef struct _WebKitWebView WebKitWebView;

namespace norla::shell::gtk {

class GtkWebviewWindow;

// The shell's one command that pages may be granted.
inline constexpr std::string_view kSetBackgroundColorCommand = "plugin:window|set_background_color";
// The message-dialog plug-in's command behind a page's alert and confirm.
inline constexpr std::string_view kDialogMessageCommand = "plugin:dialog|message";

struct BridgeMessage {
  std::string command;
  nlohmann::json args;  // null when the page passed none
  std::string token;    // the bridge world's token; empty when it has none
};

// The page side's message: JSON text {"token": text or null, "cmd": text, "args": any}.
Result<BridgeMessage> decode_bridge_message(std::string_view text);

// `args.value` as [r, g, b, a], each a whole number 0-255.
Result<Color> decode_background_color(const nlohmann::json& args);

// What the window's native side does for the commands it implements.
struct BridgeCommands {
  std::function<Status(Color)> set_background_color;
};

// One call from the top frame of the window `label`, whose page is `page`
// (none before anything committed): the command's result, or the text the
// page's promise is rejected with.
Result<nlohmann::json> answer_bridge_call(const ResolvedGrants& grants, std::string_view label,
                                          const std::optional<Url>& page, std::string_view message,
                                          const BridgeCommands& commands);

// Adds the page side (and the message-dialog plug-in's page script) to
// `content`; call before the window's own scripts so they find it.
void add_command_bridge_scripts(WebKitUserContentManager* content);

// Answers the calls of `view`'s top frame for `window`. `grants` outlives
// the view (the application context holds it).
void attach_command_bridge(WebKitWebView* view, const std::shared_ptr<GtkWebviewWindow>& window,
                           const ResolvedGrants& grants);

// `view`, a window that a page opened, shares the page scripts of the view
// it came from (the engine gives it that view's content manager) but none of
// its trust: its calls are refused.
void refuse_command_bridge(WebKitWebView* view);

}  // namespace norla::shell::gtk
