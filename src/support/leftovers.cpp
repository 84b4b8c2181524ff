/*
 * Recognises temporary files by name and clears them from one folder, checking the name first,
 * then the owner and kind of each entry.
 */
#include "support/leftovers.h"

#include <sys/stat.h>
#include <unistd.h>

#include <system_error>

namespace norla {

bool is_mkstemp_name(std::string_view name, std::string_view prefix) {
  // With the prefix "save." a name must have 5 + 6 = 11 characters, as "save.a1B2c3" does.
  if (name.size() != prefix.size() + 6 || name.substr(0, prefix.size()) != prefix) return false;
  for (char c : name.substr(prefix.size())) {
    bool alnum = (c >= '0' && c <= '9') || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    if (!alnum) return false;
  }
  return true;
}

void remove_leftovers(const std::filesystem::path& folder, const std::function<bool(std::string_view)>& is_ours,
                      bool folders) {
  std::error_code ec;
  std::filesystem::directory_iterator it(folder, ec);
  for (; !ec && it != std::filesystem::directory_iterator(); it.increment(ec)) {
    const auto& path = it->path();
    if (!is_ours(path.filename().native())) continue;
    struct stat st {};
    // lstat describes a link itself, not its target, so links match neither kind below and stay.
    if (::lstat(path.c_str(), &st) != 0 || st.st_uid != ::getuid()) continue;
    std::error_code ignored;
    if (S_ISREG(st.st_mode))
      std::filesystem::remove(path, ignored);
    else if (folders && S_ISDIR(st.st_mode))
      std::filesystem::remove_all(path, ignored);  // does not follow links inside
  }
}

}  // namespace norla
