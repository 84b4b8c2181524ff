#include "notify/click.h"

#include "app/main_window.h"
#include "notify/reveal.h"
#include "support/white_space.h"

namespace norla {

namespace {

// A link of the site opens in the window; any other web link in the
// system browser; anything else is dropped.
void open_link(shell::Application& app, const Url& url, const Url& site_root) {
  if (same_origin(url, site_root)) {
    navigate_main_window(app, url);
  } else if (url.scheme() == "http" || url.scheme() == "https") {
    (void)app.opener().open_url(url.href());
  }
}

}  // namespace

void on_toast_activated(const shell::AppHandle& app, const Notification& notification,
                        const std::optional<PushClick>& push) {
  (void)app->run_on_main_thread([app, record = clone_notification(notification), push] {
    on_notification_click(*app, record, push ? &*push : nullptr);
  });
}

void on_notification_click(shell::Application& app, const Notification& notification, const PushClick* push) {
  if (notification.path) {
    reveal_file(app, *notification.path);
    return;
  }
  show_main_window(app);
  if (!push) return;
  if (notification.campaign_id) push->report_opened(*notification.campaign_id);
  if (!notification.url) return;

  const std::string_view link = trim_white_space(*notification.url);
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
