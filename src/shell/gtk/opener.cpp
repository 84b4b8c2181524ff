#include "shell/gtk/opener.h"

#include <string>
#include <system_error>

namespace norla::shell::gtk {
namespace {

Status launch_default(const std::string& uri) {
  GError* error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) {
    std::string message = error->message;
    g_error_free(error);
    return fail(message);
  }
  return {};
}

Result<std::string> file_uri(const std::filesystem::path& path) {
  GError* error = nullptr;
  gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) {
    std::string message = error->message;
    g_error_free(error);
    return fail(message);
  }
  std::string out = uri;
  g_free(uri);
  return out;
}

}  // namespace

GioOpener::GioOpener(GDBusConnection* session) {
  if (session != nullptr) session_ = G_DBUS_CONNECTION(g_object_ref(session));
}

GioOpener::~GioOpener() {
  if (session_ != nullptr) g_object_unref(session_);
}

Status GioOpener::open_url(std::string_view url) {
  // A NUL would cut the text short and open something else.
  if (url.empty() || url.find('\0') != std::string_view::npos) return fail("invalid URL");
  return launch_default(std::string(url));
}

Status GioOpener::reveal_item(const std::filesystem::path& path) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return fail(path.string() + ": " + ec.message());
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();  // "dir/" names the folder itself
  }
  if (!std::filesystem::exists(absolute, ec)) return fail(absolute.string() + " does not exist");
  auto uri = file_uri(absolute);
  if (!uri) return tl::unexpected(uri.error());

  if (session_ != nullptr) {
    const char* uris[] = {uri->c_str(), nullptr};
    GError* error = nullptr;
    GVariant* reply = g_dbus_connection_call_sync(
        session_, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
        "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr, &error);
    if (reply != nullptr) {
      g_variant_unref(reply);
      return {};
    }
    g_error_free(error);
  }
  // No file manager answered: open the folder, never the file.
  auto folder = file_uri(absolute.parent_path());
  if (!folder) return tl::unexpected(folder.error());
  return launch_default(*folder);
}

}  // namespace norla::shell::gtk
