/*
 * Follows a download from request to end: the request gets a free destination and is recorded as
 * pending, and the end stores the result in the finished table under a random id. The page of a
 * main window in front is offered that id by script, and a toast appears when the page does not
 * take it. Both tables are shared behind locks, which are released before a call that takes the
 * same lock again.
 */
#include "download/downloads.h"

#include <optional>
#include <string>

#include "app/main_window.h"
#include "download/download_names.h"
#include "download/download_tables.h"
#include "download/handoff.h"
#include "notify/notification.h"
#include "support/hex.h"

namespace norla {

namespace {

// Taken: something is there already, or a download still under way was
// given that name (the web view would delete its file to make room).
bool destination_taken(const std::filesystem::path& candidate) {
  if (path_exists_no_follow(candidate)) return true;
  auto pending = lock_pending_downloads();
  if (pending.poisoned()) return false;
  for (const auto& download : *pending) {
    if (download.path == candidate) return true;
  }
  return false;
}

void on_requested(shell::Application& app, shell::DownloadEvent& event) {
  // Without a download folder the event keeps the destination it came with, and that one is still
  // recorded below.
  if (auto folder = app.download_dir()) {
    event.destination = unique_download_path(*folder, event.destination, destination_taken);
  }
  // Locked only now, because destination_taken takes this same lock while unique_download_path is
  // choosing a name.
  auto pending = lock_pending_downloads();
  if (pending.poisoned()) return;
  add_pending_download(*pending, {event.url, event.destination});
}

void on_finished(const shell::AppHandle& app, const shell::DownloadEvent& event) {
  std::optional<PendingDownload> picked;
  {
    auto pending = lock_pending_downloads();
    // Looked up even when the event brings its own path, so that a finished download does not stay
    // in the pending table.
    if (!pending.poisoned()) picked = take_pending_download(*pending, event.url);
  }
  std::filesystem::path path;
  if (event.path) {
    path = *event.path;
  } else if (picked) {
    path = picked->path;
  } else {
    return;
  }

  const std::string id = random_hex(8);
  const std::string name = download_file_name(path);
  {
    auto finished = lock_finished_downloads();
    // Stored before the id is given out: notify_download and the page's norla-download commands
    // both look it up here.
    if (!finished.poisoned()) add_finished_download(*finished, id, {path, event.success});
  }

  if (main_window_in_front(*app)) {
    auto window = app->get_webview_window(kMainWindowLabel);
    auto taken = [app, id](Result<std::string> value) {
      // An error, or an answer other than the text "true", counts as not taken.
      if (!value || *value != "true") notify_download(app, id);
    };
    // Once the script has been accepted, its callback alone decides on the toast; going on would
    // show a second one.
    if (window && window->eval_with_result(handoff_script(id, name, event.success), taken)) return;
  }
  notify_download(app, id);
}

}  // namespace

shell::Decision on_download(const shell::AppHandle& app, shell::WebviewWindow&, shell::DownloadEvent& event) {
  if (event.kind == shell::DownloadEvent::Kind::Requested) {
    on_requested(*app, event);
  } else {
    on_finished(app, event);
  }
  return shell::Decision::Allow;
}

void notify_download(const shell::AppHandle& app, std::string_view id) {
  std::optional<FinishedDownload> entry;
  {
    auto finished = lock_finished_downloads();
    if (finished.poisoned()) return;
    auto it = finished->find(std::string(id));
    if (it == finished->end()) return;
    entry = it->second;
  }
  Notification notification;
  notification.title = entry->ok ? "Download complete" : "Download failed";
  notification.body = download_file_name(entry->path);
  // A failed download gets no path, so a click on its toast shows the main window and not a
  // folder.
  if (entry->ok) notification.path = entry->path;
  show_notification(app, std::move(notification));
}

}  // namespace norla
