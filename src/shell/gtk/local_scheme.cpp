/*
 * Answers WebKit's requests for the local scheme from the embedded assets. register_local_scheme
 * installs serve as the handler on a web context; serve passes the request's URI to
 * answer_local_request and turns the returned status, type and body into a WebKit response.
 * Failures take the same path, so a missing asset or a failed decompression still finishes the
 * request, with a 404 or a 500.
 */
#include "shell/gtk/local_scheme.h"

#include <webkit2/webkit2.h>

#include "shell/local_origin.h"
#include "ui/asset_serving.h"

namespace norla::shell::gtk {
namespace {

std::string content_type_for(std::string_view path) {
  auto ends_with = [&](std::string_view ext) {
    // The length test comes first because the subtraction would wrap around for a path shorter
    // than the extension.
    return path.size() >= ext.size() && path.substr(path.size() - ext.size()) == ext;
  };
  if (ends_with(".html")) return "text/html; charset=utf-8";
  if (ends_with(".png")) return "image/png";
  if (ends_with(".js")) return "text/javascript; charset=utf-8";
  if (ends_with(".css")) return "text/css; charset=utf-8";
  return "application/octet-stream";
}

LocalResponse not_found() { return {404, "text/plain; charset=utf-8", "not found"}; }

void serve(WebKitURISchemeRequest* request, gpointer user_data) {
  const auto* assets = static_cast<const EmbeddedAssets*>(user_data);
  LocalResponse answer = answer_local_request(*assets, webkit_uri_scheme_request_get_uri(request));
  // g_bytes_new copies the body, so the stream stays valid after `answer` dies at the end of this
  // function.
  g_autoptr(GBytes) bytes = g_bytes_new(answer.body.data(), answer.body.size());
  g_autoptr(GInputStream) stream = g_memory_input_stream_new_from_bytes(bytes);
  g_autoptr(WebKitURISchemeResponse) response =
      webkit_uri_scheme_response_new(stream, static_cast<gint64>(answer.body.size()));
  webkit_uri_scheme_response_set_status(response, static_cast<guint>(answer.status),
                                        answer.status == 200 ? "OK" : answer.status == 404 ? "Not Found" : "Internal Server Error");
  webkit_uri_scheme_response_set_content_type(response, answer.content_type.c_str());
  webkit_uri_scheme_request_finish_with_response(request, response);
}

}  // namespace

LocalResponse answer_local_request(const EmbeddedAssets& assets, std::string_view uri) {
  std::string prefix(kLocalOrigin);
  // With the slash in the prefix, a URI whose host merely begins with the origin's text does not
  // match.
  prefix += '/';
  if (uri.substr(0, prefix.size()) != prefix) return not_found();
  std::string_view path = uri.substr(prefix.size() - 1);  // keeps the leading "/"
  // A query or fragment is not part of the key: "/a.css?v=2" is looked up as "/a.css". With
  // neither, find_first_of gives npos and the whole path stays.
  path = path.substr(0, path.find_first_of("?#"));
  auto it = assets.find(std::string(path));
  if (it == assets.end()) return not_found();
  auto body = ui::decompress_asset(it->second);
  if (!body) return {500, "text/plain; charset=utf-8", body.error().message};
  return {200, content_type_for(path), std::string(body->begin(), body->end())};
}

void register_local_scheme(WebKitWebContext* context, const EmbeddedAssets* assets) {
  std::string scheme(kLocalScheme);
  // The cast only gets the pointer through gpointer, as serve reads it back as const. The null
  // notify means the context never frees the assets.
  webkit_web_context_register_uri_scheme(context, scheme.c_str(), serve, const_cast<EmbeddedAssets*>(assets), nullptr);
  WebKitSecurityManager* security = webkit_web_context_get_security_manager(context);
  // Secure, so the loading page is a secure context that may fetch the https
  // site; display-isolated, so no web page can embed or link our assets.
  webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_display_isolated(security, scheme.c_str());
  webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
}

}  // namespace norla::shell::gtk
