// A small program on the Linux shell that behaves like the application's
// main window: a local loading page that opens a site, close-to-hide,
// single instance and window state. For the window tests and by hand:
//   norla_shell_demo [start-url]     (default: $NORLA_DEMO_URL or about:blank)
#include <brotli/encode.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "shell/builder.h"
#include "support/url.h"
#include "shell/local_origin.h"

namespace {

using namespace norla::shell;

// The page expects window.__NORLA_START__ to be set before its script runs, which the
// initialization script in main does. It first probes that address with fetch. In no-cors mode any
// HTTP answer resolves, even an error status, so only a network failure or the 15 second timeout
// shows the Retry button. location.replace keeps this page out of the history, so going back does
// not return to it.
const char* kPage = R"(<!doctype html>
<html lang="en"><head><meta charset="utf-8"><title>Norla</title>
<style>body{margin:0;height:100vh;display:grid;place-items:center;font:16px system-ui;background:#fcfcfa;color:#262522}</style>
</head><body><main><p id="msg" role="status">Opening Norla…</p><button id="retry" hidden>Retry</button></main>
<script>
function go() { location.replace(window.__NORLA_START__); }
function open_() {
  fetch(window.__NORLA_START__, {mode: "no-cors", cache: "no-store", signal: AbortSignal.timeout(15000)})
    .then(go, () => { document.getElementById("msg").textContent = "Can't reach Norla."; document.getElementById("retry").hidden = false; });
}
document.getElementById("retry").onclick = open_;
open_();
</script></body></html>)";

std::vector<std::uint8_t> compress(const std::string& text) {
  std::vector<std::uint8_t> out(BrotliEncoderMaxCompressedSize(text.size()));
  std::size_t size = out.size();
  // size goes in as the capacity of out and comes back as the number of bytes written, which is
  // why the buffer starts at the worst-case bound and is cut down afterwards.
  BrotliEncoderCompress(BROTLI_DEFAULT_QUALITY, BROTLI_DEFAULT_WINDOW, BROTLI_MODE_TEXT, text.size(),
                        reinterpret_cast<const std::uint8_t*>(text.data()), &size, out.data());
  out.resize(size);
  return out;
}

// Does nothing when no window is labelled main. The results are dropped, so a step that fails does
// not keep the later ones from being tried.
void show_main(Application& app) {
  if (auto w = app.get_webview_window("main")) {
    (void)w->show();
    (void)w->unminimize();
    (void)w->set_focus();
  }
}

}  // namespace

int main(int argc, char** argv) {
  std::string start = argc > 1 ? argv[1] : (std::getenv("NORLA_DEMO_URL") ? std::getenv("NORLA_DEMO_URL") : "about:blank");
  // The asset entry below gets a raw pointer into this vector. Static storage keeps the bytes in
  // place until the process exits, and the vector must not be resized after that.
  static std::vector<std::uint8_t> page = compress(kPage);

  AppContext context;
  context.configuration.product_name = "Norla";
  context.configuration.identifier = "app.norla.desktop";
  context.assets["/index.html"] = EmbeddedAsset{page.data(), page.size()};
  // The tests' own certificate authority vouches for the loopback site it opens.
  if (const char* ca = std::getenv("NORLA_E2E_CA"); ca != nullptr && *ca != '\0') {
    context.extra_certificate.file = ca;
    // A start address without a hostname, such as about:blank, leaves the host list as it was.
    if (auto url = norla::Url::parse(start); url && !url->hostname().empty())
      context.extra_certificate.hosts = {url->hostname()};
  }

  auto builder = make_app_builder();
  builder->plugin(SingleInstancePluginSpec{[](Application& app, const std::vector<std::string>&, const std::string&) {
    std::printf("second instance\n");
    // stdout is fully buffered when it is a pipe, so each report is flushed at once for a test
    // that waits on the line.
    std::fflush(stdout);
    show_main(app);
  }});
  WindowStateSettings state;
  state.filter = [](std::string_view label) { return label == "main"; };
  builder->plugin(WindowStatePluginSpec{state});
  builder->add_window_event_listener([](WebviewWindow& w, WindowEvent& e) {
    if (e.kind == WindowEvent::Kind::CloseRequested && w.label() == "main") {
      // The window is hidden instead of destroyed, so show_main can still find it by its label.
      // Windows with other labels close as usual.
      e.prevent_close();
      (void)w.hide();
    }
  });
  builder->add_menu_event_listener([](Application& app, const MenuEvent& e) {
    if (e.id == "quit") app.exit(0);
  });
  builder->setup([start](AppHandle app) -> norla::Status {
    WebviewWindowOptions o;
    o.label = "main";
    o.url = local_url("index.html");
    o.title = "Norla";
    o.inner_width = 1280;
    o.inner_height = 820;
    o.min_width = 800;
    o.min_height = 560;
    o.center = true;
    // The same colour as the page's #fcfcfa (fc is 252, fa is 250), so the window does not change
    // colour when the page paints. Change both together.
    o.background_color = Color{252, 252, 250, 255};
    o.drag_drop_handler = false;
    o.zoom_hotkeys = true;
    o.initialization_scripts.push_back({"window.__NORLA_START__ = " + std::string("\"") + start + "\";", true});
    // Web and local pages load; every other scheme is only reported.
    o.on_navigation = [](const norla::Url& url, const norla::shell::NavigationRequest&) {
      std::printf("navigation %s\n", url.href().c_str());
      std::fflush(stdout);
      bool web = url.scheme() == "https" || url.scheme() == "http" || url.scheme() == "about" ||
                 url.scheme() == "data" || url.scheme() == "blob" || url.scheme() == "norla-app";
      // For example, a file: address is printed and then denied.
      return web ? Decision::Allow : Decision::Deny;
    };
    o.on_new_window = [](const norla::Url& url, const NewWindowFeatures&) {
      std::printf("new-window %s\n", url.href().c_str());
      std::fflush(stdout);
      // Stricter than navigation: an https popup is printed but denied.
      return url.scheme() == "about" || url.scheme() == "blob" ? Decision::Allow : Decision::Deny;
    };
    o.on_download = [](WebviewWindow&, DownloadEvent& e) {
      // Every kind other than Requested is printed as finished, with success choosing between ok
      // and failed.
      std::printf("download %s %s\n", e.kind == DownloadEvent::Kind::Requested ? "requested" : "finished",
                  e.kind == DownloadEvent::Kind::Requested ? e.destination.c_str() : (e.success ? "ok" : "failed"));
      std::fflush(stdout);
      return Decision::Allow;
    };
    auto w = app->build_webview_window(std::move(o));
    if (!w) return norla::fail(w.error().message);
    // Means that the window was built, not that the page or the site has loaded.
    std::printf("ready\n");
    std::fflush(stdout);
    return {};
  });
  auto app = builder->build(std::move(context));
  if (!app) {
    std::fprintf(stderr, "could not start Norla: %s\n", app.error().message.c_str());
    return 1;
  }
  builder->run(*app, [](Application&, const RunEvent&) {});
}
