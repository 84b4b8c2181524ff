// Precedence of semantic versions (SemVer 2.0.0, section 11).
#pragma once

#include <compare>

#include "shell/context.h"

namespace norla::shell::updater {

// Build metadata takes no part; a pre-release ranks below its release.
std::strong_ordering semver_order(const SemVer& a, const SemVer& b);

inline bool is_newer(const SemVer& candidate, const SemVer& running) {
  return semver_order(candidate, running) == std::strong_ordering::greater;
}

}  // namespace norla::shell::updater
