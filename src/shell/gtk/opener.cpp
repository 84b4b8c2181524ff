#include "shell/gtk/opener.h"

#include <memory>
#include <string>
#include <system_error>

namespace norla::shell::gtk {
namespace {

Status launch_default(const std::string& uri) {
  g_autoptr(GError) error = nullptr;
  if (!g_app_info_launch_default_for_uri(uri.c_str(), nullptr, &error)) return fail(error->message);
  return {};
}

Result<std::string> file_uri(const std::filesystem::path& path) {
  g_autoptr(GError) error = nullptr;
  g_autofree gchar* uri = g_filename_to_uri(path.c_str(), nullptr, &error);
  if (uri == nullptr) return fail(error->message);
  return std::string(uri);
}

}  // namespace

GioOpener::GioOpener(GDBusConnection* session) : session_(ref_object(session)) {}

GioOpener::~GioOpener() = default;

Status GioOpener::open_url(std::string_view url) {
  // A NUL would cut the text short and open something else.
  if (url.empty() || url.find('\0') != std::string_view::npos) return fail("invalid URL");
  return launch_default(std::string(url));
}

namespace {

// The folder's default handler, for when no file manager took the item.
void open_folder(const std::filesystem::path& item, std::function<void(const Error&)> on_failed) {
  auto folder = file_uri(item.parent_path());
  if (!folder) return on_failed(folder.error());
  auto* pending = new std::function<void(const Error&)>(std::move(on_failed));
  g_app_info_launch_default_for_uri_async(
      folder->c_str(), nullptr, nullptr,
      +[](GObject*, GAsyncResult* result, gpointer data) {
        std::unique_ptr<std::function<void(const Error&)>> failed(static_cast<std::function<void(const Error&)>*>(data));
        g_autoptr(GError) error = nullptr;
        if (!g_app_info_launch_default_for_uri_finish(result, &error)) (*failed)(Error{error->message});
      },
      pending);
}

struct PendingReveal {
  std::filesystem::path item;
  std::function<void(const Error&)> on_failed;
};

}  // namespace

void GioOpener::reveal_item(const std::filesystem::path& path, std::function<void(const Error&)> on_failed) {
  std::error_code ec;
  std::filesystem::path absolute = std::filesystem::absolute(path, ec);
  if (ec) return on_failed(Error{path.string() + ": " + ec.message()});
  absolute = absolute.lexically_normal();
  if (!absolute.has_filename() && absolute.has_parent_path() && absolute != absolute.root_path()) {
    absolute = absolute.parent_path();  // "dir/" names the folder itself
  }
  if (!std::filesystem::exists(absolute, ec)) return on_failed(Error{absolute.string() + " does not exist"});
  auto uri = file_uri(absolute);
  if (!uri) return on_failed(uri.error());
  if (!session_) return open_folder(absolute, std::move(on_failed));

  const char* uris[] = {uri->c_str(), nullptr};
  g_dbus_connection_call(
      session_.get(), "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", "org.freedesktop.FileManager1",
      "ShowItems", g_variant_new("(^ass)", uris, ""), nullptr, G_DBUS_CALL_FLAGS_NONE, 5000, nullptr,
      +[](GObject* source, GAsyncResult* result, gpointer data) {
        std::unique_ptr<PendingReveal> pending(static_cast<PendingReveal*>(data));
        g_autoptr(GError) error = nullptr;
        g_autoptr(GVariant) reply = g_dbus_connection_call_finish(G_DBUS_CONNECTION(source), result, &error);
        if (reply != nullptr) return;
        // No file manager answered: open the folder, never the file.
        open_folder(pending->item, std::move(pending->on_failed));
      },
      new PendingReveal{absolute, std::move(on_failed)});
}

}  // namespace norla::shell::gtk
