#include "notify/click.h"

#include <cstdint>
#include <memory>

#include "main/start_url.h"
#include "main/tray.h"
#include "notify/reveal.h"
#include "push/open_report.h"
#include "push/push_state.h"
#include "support/thread.h"

namespace norla {

namespace {

bool is_white_space(std::uint32_t cp) {
  return (cp >= 0x09 && cp <= 0x0D) || cp == 0x20 || cp == 0x85 || cp == 0xA0 || cp == 0x1680 ||
         (cp >= 0x2000 && cp <= 0x200A) || cp == 0x2028 || cp == 0x2029 || cp == 0x202F || cp == 0x205F ||
         cp == 0x3000;
}

// Every White_Space character is one, two or three bytes long in UTF-8.
std::size_t white_space_at_start(std::string_view s) {
  const auto byte = [&](std::size_t i) { return static_cast<std::uint8_t>(s[i]); };
  if (s.empty()) return 0;
  if (byte(0) < 0x80) return is_white_space(byte(0)) ? 1 : 0;
  if (s.size() >= 2 && (byte(0) & 0xE0u) == 0xC0u && (byte(1) & 0xC0u) == 0x80u) {
    return is_white_space(((byte(0) & 0x1Fu) << 6) | (byte(1) & 0x3Fu)) ? 2 : 0;
  }
  if (s.size() >= 3 && (byte(0) & 0xF0u) == 0xE0u && (byte(1) & 0xC0u) == 0x80u && (byte(2) & 0xC0u) == 0x80u) {
    return is_white_space(((byte(0) & 0x0Fu) << 12) | ((byte(1) & 0x3Fu) << 6) | (byte(2) & 0x3Fu)) ? 3 : 0;
  }
  return 0;
}

std::size_t white_space_at_end(std::string_view s) {
  for (std::size_t len = 1; len <= 3 && len <= s.size(); ++len) {
    if (white_space_at_start(s.substr(s.size() - len)) == len) return len;
  }
  return 0;
}

void navigate_main(shell::Application& app, const Url& url) {
  if (auto window = app.get_webview_window(kMainWindowLabel)) (void)window->navigate(url.href());
}

// A link of the site opens in the window; any other web link in the
// system browser; anything else is dropped.
void open_link(shell::Application& app, const Url& url, const Url& site_root) {
  if (same_origin(url, site_root)) {
    navigate_main(app, url);
  } else if (url.scheme() == "http" || url.scheme() == "https") {
    (void)app.opener().open_url(url.href());
  }
}

}  // namespace

std::string_view trim_unicode_white_space(std::string_view text) {
  while (auto n = white_space_at_start(text)) text.remove_prefix(n);
  while (auto n = white_space_at_end(text)) text.remove_suffix(n);
  return text;
}

void on_toast_activated(const shell::AppHandle& app, const Notification& notification) {
  (void)app->run_on_main_thread(
      [app, record = clone_notification(notification)] { on_notification_click(app, clone_notification(record)); });
}

void on_notification_click(const shell::AppHandle& app, Notification notification) {
  std::shared_ptr<PushState> state = PUSH_STATE.get();
  if (!state) {
    act_on_click(*app, notification, nullptr);
    return;
  }
  ClickPush push{state->site_root, [state](std::string campaign_id) {
                   spawn_thread([state, id = std::move(campaign_id)] { report_push_opened(state, id); });
                 }};
  act_on_click(*app, notification, &push);
}

void act_on_click(shell::Application& app, const Notification& notification, const ClickPush* push) {
  if (notification.path) {
    reveal_file(app, *notification.path);
    return;
  }
  show_main_window(app);
  if (!push) return;
  if (notification.campaign_id) push->report_opened(*notification.campaign_id);
  if (!notification.url) return;

  const std::string_view link = trim_unicode_white_space(*notification.url);
  if (link.empty()) return;
  // A site path is joined to the site root. The URL parser reads "/\host"
  // and "/<tab>/host" as another host, so the result too must be the site's
  // own before it loads in the window.
  const bool site_path = link[0] == '/' && (link.size() == 1 || link[1] != '/');
  auto url = site_path ? Url::parse(link, &push->site_root) : Url::parse(link);
  if (!url) return;
  open_link(app, *url, push->site_root);
}

}  // namespace norla
