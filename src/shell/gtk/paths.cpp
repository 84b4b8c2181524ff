#include "shell/gtk/paths.h"

#include <cerrno>
#include <cstring>
#include <string>

#include <glib.h>
#include <sys/stat.h>

namespace norla::shell::gtk {
namespace {

// An identifier becomes one path component; anything else would let the
// configuration point outside the user's folders.
Status check_identifier(std::string_view id) {
  if (id.empty() || id == "." || id == ".." || id.find('/') != std::string_view::npos ||
      id.find('\0') != std::string_view::npos)
    return fail("the application identifier is not a folder name");
  return {};
}

Result<std::filesystem::path> join(const char* base, std::string_view id) {
  if (auto ok = check_identifier(id); !ok) return tl::unexpected(ok.error());
  if (base == nullptr || *base == '\0') return fail("the user's folders are unknown");
  return std::filesystem::path(base) / std::string(id);
}

}  // namespace

// GLib reads the XDG variables (and their defaults under the home folder)
// once per process, which is what a running application wants.
Result<std::filesystem::path> data_dir(std::string_view identifier) { return join(g_get_user_data_dir(), identifier); }

Result<std::filesystem::path> config_dir(std::string_view identifier) {
  return join(g_get_user_config_dir(), identifier);
}

Result<std::filesystem::path> cache_dir(std::string_view identifier) {
  return join(g_get_user_cache_dir(), identifier);
}

Result<std::filesystem::path> downloads_dir() {
  if (const char* dir = g_get_user_special_dir(G_USER_DIRECTORY_DOWNLOAD); dir != nullptr && *dir != '\0')
    return std::filesystem::path(dir);
  const char* home = g_get_home_dir();
  if (home == nullptr || *home == '\0') return fail("the home folder is unknown");
  return std::filesystem::path(home) / "Downloads";
}

Status make_private_dir(const std::filesystem::path& dir) {
  if (g_mkdir_with_parents(dir.c_str(), 0700) != 0)
    return fail("could not create " + dir.string() + ": " + std::strerror(errno));
  return {};
}

}  // namespace norla::shell::gtk
