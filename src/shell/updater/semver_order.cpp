#include "shell/updater/semver_order.h"

#include <string_view>

namespace norla::shell::updater {
namespace {

bool is_numeric(std::string_view id) {
  return !id.empty() && id.find_first_not_of("0123456789") == std::string_view::npos;
}

// One dot-separated pre-release identifier against another.
std::strong_ordering identifier_order(std::string_view a, std::string_view b) {
  bool an = is_numeric(a), bn = is_numeric(b);
  if (an && bn) {
    // No leading zeros in valid versions, so the longer number is larger.
    if (a.size() != b.size()) return a.size() <=> b.size();
    return a.compare(b) <=> 0;
  }
  if (an != bn) return an ? std::strong_ordering::less : std::strong_ordering::greater;
  return a.compare(b) <=> 0;  // ASCII order
}

std::strong_ordering pre_release_order(std::string_view a, std::string_view b) {
  if (a.empty() || b.empty()) return a.empty() <=> b.empty();  // none ranks higher
  while (true) {
    std::size_t da = a.find('.'), db = b.find('.');
    if (auto c = identifier_order(a.substr(0, da), b.substr(0, db)); c != 0) return c;
    bool a_more = da != std::string_view::npos, b_more = db != std::string_view::npos;
    if (!a_more || !b_more) return a_more <=> b_more;  // more fields rank higher
    a.remove_prefix(da + 1);
    b.remove_prefix(db + 1);
  }
}

}  // namespace

std::strong_ordering semver_order(const SemVer& a, const SemVer& b) {
  if (auto c = a.major <=> b.major; c != 0) return c;
  if (auto c = a.minor <=> b.minor; c != 0) return c;
  if (auto c = a.patch <=> b.patch; c != 0) return c;
  return pre_release_order(a.pre, b.pre);
}

}  // namespace norla::shell::updater
