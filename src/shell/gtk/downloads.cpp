/*
 * Follows a download from the choice of its destination to its end, asking the window's handler
 * first and telling it the outcome later. One state record per download, shared by the three
 * signal handlers, carries the failure from "failed" to "finished", where the end is reported. The
 * window is held weakly, so a running download does not keep it alive.
 */
#include "shell/gtk/downloads.h"

#include <filesystem>
#include <string>

#include <webkit2/webkit2.h>

#include "shell/gtk/glib_ownership.h"
#include "shell/gtk/paths.h"
#include "shell/gtk/webview_window.h"

namespace norla::shell::gtk {
namespace {

// Downloads report "failed" and then "finished"; the handler hears of the end once.
struct DownloadState {
  std::weak_ptr<GtkWebviewWindow> window;
  bool failed = false;
  bool reported = false;
};

std::string download_url(WebKitDownload* download) {
  WebKitURIRequest* request = webkit_download_get_request(download);
  const char* uri = request != nullptr ? webkit_uri_request_get_uri(request) : nullptr;
  return uri != nullptr ? uri : "";
}

void report_download_end(WebKitDownload* download, DownloadState& state, bool success) {
  if (state.reported) return;
  state.reported = true;
  auto window = state.window.lock();
  if (!window || !window->options().on_download) return;
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::Finished;
  event.url = download_url(download);
  // With no destination set, as when a download fails before one is chosen, `path` stays as
  // constructed.
  if (const char* dest = webkit_download_get_destination(download); dest != nullptr && *dest != '\0') {
    // Older WebKit reported a file URI here; today it is a path.
    if (g_str_has_prefix(dest, "file://")) {
      if (g_autofree char* path = g_filename_from_uri(dest, nullptr, nullptr)) event.path = std::filesystem::path(path);
    } else {
      event.path = std::filesystem::path(dest);
    }
  }
  event.success = success;
  window->options().on_download(*window, event);
}

gboolean on_decide_destination(WebKitDownload* download, gchar* suggested, gpointer data) {
  auto& state = *static_cast<DownloadState*>(data);
  auto window = state.window.lock();
  DownloadEvent event;
  event.kind = DownloadEvent::Kind::Requested;
  event.url = download_url(download);
  std::string name = suggested != nullptr && *suggested != '\0' ? suggested : "download";
  auto folder = downloads_dir();
  event.destination = folder ? *folder / name : std::filesystem::path(name);
  // With the window gone or no handler set, the download goes ahead.
  Decision decision = Decision::Allow;
  if (window && window->options().on_download) decision = window->options().on_download(*window, event);
  if (decision == Decision::Deny) {
    // Set before the cancel, which itself ends the download, so the handler gets no Finished event
    // for one it refused.
    state.reported = true;
    webkit_download_cancel(download);
    return TRUE;
  }
  // An existing file is kept: the download then fails, and its end is reported with `success`
  // false.
  webkit_download_set_allow_overwrite(download, FALSE);
  // WebKit fails a download whose folder is missing (a new account may have
  // no Downloads folder yet).
  if (event.destination.has_parent_path()) g_mkdir_with_parents(event.destination.parent_path().c_str(), 0755);
  // Read back from the event after the handler has run, so a destination changed there is the one
  // used.
  webkit_download_set_destination(download, event.destination.c_str());
  return TRUE;
}

// Only recorded here; the "finished" that follows does the reporting, with `success` false.
void on_download_failed(WebKitDownload*, GError*, gpointer data) { static_cast<DownloadState*>(data)->failed = true; }

void on_download_finished(WebKitDownload* download, gpointer data) {
  auto& state = *static_cast<DownloadState*>(data);
  report_download_end(download, state, !state.failed);
}

}  // namespace

void track_download(WebKitDownload* download, std::weak_ptr<GtkWebviewWindow> window) {
  auto* state = new DownloadState{std::move(window)};
  // The download owns the state and frees it when it is itself finalized, so the raw pointer given
  // to the handlers below stays valid for as long as they can run.
  g_object_set_data_full(G_OBJECT(download), "shell-download", state, delete_data<DownloadState>);
  g_signal_connect(download, "decide-destination", G_CALLBACK(on_decide_destination), state);
  g_signal_connect(download, "failed", G_CALLBACK(on_download_failed), state);
  g_signal_connect(download, "finished", G_CALLBACK(on_download_finished), state);
}

}  // namespace norla::shell::gtk
