/*
 * Builds the WebKit context that the application's views share, from a settings struct derived
 * from the AppContext. Failures degrade rather than stop it: without usable folders the data stays
 * in memory, and without a readable certificate the context is still returned. The extra
 * certificate works in two halves that meet in data attached to the context: make_web_context
 * stores it there, and trust_extra_certificate later connects a view's TLS failures to it. A view
 * must therefore already belong to that context when it is passed in.
 */
#include "shell/gtk/web_context.h"

#include <cstdio>

#include <webkit2/webkit2.h>

#include "shell/gtk/downloads.h"
#include "shell/gtk/glib_ownership.h"
#include "shell/gtk/local_scheme.h"
#include "shell/gtk/paths.h"
#include "shell/gtk/webview_window.h"
#include "support/failure.h"

namespace norla::shell::gtk {
namespace {

// A download reaches its window through the mark attach_view put on the view; one whose view is
// gone or unmarked gets no tracking here.
void on_download_started(WebKitWebContext*, WebKitDownload* download, gpointer) {
  if (auto window = GtkWebviewWindow::from_view(webkit_download_get_web_view(download)))
    track_download(download, window);
}

// The context owns the TrustedCertificate under this key. It is set once the extra CA has loaded,
// so a missing entry means there is nothing to trust.
constexpr const char* kTrustedKey = "shell-trusted-ca";

struct TrustedCertificate {
  ObjectRef<GTlsCertificate> ca;
  std::vector<std::string> hosts;
};

// A page of a trusted host whose certificate chains to the extra CA: allow
// that certificate for the host and load the page again. Covers a CA-issued
// server certificate, which allowing the CA itself does not.
gboolean on_tls_error(WebKitWebView* view, gchar* failing_uri, GTlsCertificate* certificate, GTlsCertificateFlags,
                      gpointer data) {
  auto* trusted = static_cast<TrustedCertificate*>(data);
  g_autoptr(GUri) uri = g_uri_parse(failing_uri, G_URI_FLAGS_NONE, nullptr);
  if (uri == nullptr) return FALSE;
  std::string host = g_uri_get_host(uri) != nullptr ? g_uri_get_host(uri) : "";
  bool listed = false;
  for (const auto& h : trusted->hosts) listed = listed || h == host;
  if (!listed || g_tls_certificate_verify(certificate, nullptr, trusted->ca.get()) != 0) return FALSE;
  // Allowed first and loaded again second: the other way round, the new load could meet the same
  // refusal.
  webkit_web_context_allow_tls_certificate_for_host(webkit_web_view_get_context(view), certificate, host.c_str());
  webkit_web_view_load_uri(view, failing_uri);
  return TRUE;
}

}  // namespace

WebContextSettings web_context_settings(const AppContext& context) {
  WebContextSettings settings;
  // A folder that cannot be known stays empty, which make_web_context takes as the sign to keep
  // data in memory.
  if (auto data = data_dir(context.configuration.identifier)) settings.data_dir = *data;
  if (auto cache = cache_dir(context.configuration.identifier)) settings.cache_dir = *cache;
  settings.assets = &context.assets;
  settings.extra_certificate = context.extra_certificate;
  return settings;
}

Result<WebKitWebContext*> make_web_context(const WebContextSettings& settings) {
  Status folders = settings.data_dir.empty() || settings.cache_dir.empty()
                       ? fail("the user's folders are unknown")
                       : make_private_dir(settings.data_dir);
  if (folders) folders = make_private_dir(settings.cache_dir);
  g_autoptr(WebKitWebsiteDataManager) data = nullptr;
  if (folders) {
    data = webkit_website_data_manager_new("base-data-directory", settings.data_dir.c_str(), "base-cache-directory",
                                           settings.cache_dir.c_str(), nullptr);
    // Without a file WebKit keeps cookies in memory only, and sign-in would
    // not survive a restart.
    std::string cookies = (settings.data_dir / "cookies.sqlite").string();
    webkit_cookie_manager_set_persistent_storage(webkit_website_data_manager_get_cookie_manager(data), cookies.c_str(),
                                                 WEBKIT_COOKIE_PERSISTENT_STORAGE_SQLITE);
  } else {
    // The window still works; only sign-in and storage end with the run.
    report_failure("the web view keeps its data in memory only", folders.error().message);
    data = webkit_website_data_manager_new_ephemeral();
  }
  WebKitWebContext* context = webkit_web_context_new_with_website_data_manager(data);
  webkit_web_context_set_cache_model(context, WEBKIT_CACHE_MODEL_WEB_BROWSER);
  if (settings.assets != nullptr) register_local_scheme(context, settings.assets);
  g_signal_connect(context, "download-started", G_CALLBACK(on_download_started), nullptr);

  const ExtraCertificate& extra = settings.extra_certificate;
  if (!extra.file.empty()) {
    g_autoptr(GError) error = nullptr;
    ObjectRef<GTlsCertificate> ca(g_tls_certificate_new_from_file(extra.file.c_str(), &error));
    if (!ca) {
      // A development build without its certificate still starts; its pages
      // then fail as any untrusted site does.
      report_failure("could not load the extra certificate", error->message);
    } else {
      // This direct exception covers a host that presents this very certificate; on_tls_error
      // covers those it issued. The loop needs ca before it is moved into the stored record.
      for (const auto& host : extra.hosts)
        webkit_web_context_allow_tls_certificate_for_host(context, ca.get(), host.c_str());
      g_object_set_data_full(G_OBJECT(context), kTrustedKey, new TrustedCertificate{std::move(ca), extra.hosts},
                             delete_data<TrustedCertificate>);
    }
  }
  return context;
}

void trust_extra_certificate(WebKitWebView* view) {
  auto* trusted = static_cast<TrustedCertificate*>(g_object_get_data(G_OBJECT(webkit_web_view_get_context(view)), kTrustedKey));
  if (trusted != nullptr) g_signal_connect(view, "load-failed-with-tls-errors", G_CALLBACK(on_tls_error), trusted);
}

}  // namespace norla::shell::gtk
