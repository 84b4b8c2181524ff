#include "download/handoff.h"

#include "main/start_url.h"
#include "support/json.h"

namespace norla {

std::string handoff_script(std::string_view id, std::string_view name, bool ok) {
  json::OrderedJson done = json::OrderedJson::object();
  done["id"] = std::string(id);
  done["name"] = std::string(name);
  done["ok"] = ok;
  std::string script = "(window.__norlaDownloadDone || (() => false))(";
  script += json::write(done);
  script += ") === true";
  return script;
}

bool main_window_in_front(shell::Application& app) {
  auto window = app.get_webview_window(kMainWindowLabel);
  if (!window) return false;
  auto visible = window->is_visible();
  if (!visible || !*visible) return false;
  auto focused = window->is_focused();
  return focused && *focused;
}

}  // namespace norla
