/*
 * Spells a version as text, with optional parts only when set: 1.2.3-beta+5, or plain 1.2.3.
 */
#include "shell/context.h"

namespace norla::shell {

std::string SemVer::text() const {
  std::string s = std::to_string(major) + "." + std::to_string(minor) + "." + std::to_string(patch);
  if (!pre.empty()) s += "-" + pre;
  if (!build.empty()) s += "+" + build;
  return s;
}

}  // namespace norla::shell
