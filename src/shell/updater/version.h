// The version text as a semantic version.
#pragma once

#include <string_view>

#include "shell/context.h"
#include "support/error.h"

namespace norla::shell::updater {

// Semantic Versioning 2.0.0: "major.minor.patch", then an optional
// "-pre.release" and an optional "+build.metadata".
Result<SemVer> parse_version(std::string_view text);

}  // namespace norla::shell::updater
