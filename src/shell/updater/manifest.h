// The update manifest:
//   {"version": "0.7.0", "notes": "...", "pub_date": "...",
//    "platforms": {"linux-x86_64": {"url": "https://...", "signature": "<base64 of the .minisig file>"}}}
// "notes" and "pub_date" are for people; the updater reads neither.
#pragma once

#include <optional>
#include <string>
#include <string_view>

#include "shell/context.h"
#include "support/error.h"

namespace norla::shell::updater {

// The manifest's name for this build's operating system and processor.
extern const std::string_view kPlatformKey;

struct PackageEntry {
  std::string url;
  std::string signature;  // base64 of the signature file
};

struct Manifest {
  std::string version_text;  // as the manifest writes it
  SemVer version;
  std::optional<PackageEntry> package;  // this platform's, when listed
};

Result<Manifest> parse_manifest(std::string_view text, std::string_view platform = kPlatformKey);

}  // namespace norla::shell::updater
