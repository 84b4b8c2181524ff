// The updater plug-in of the Linux shell: reads the manifest, compares
// versions, downloads the package into a private folder, checks its minisign
// signature and replaces the installed executable with it.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/context.h"
#include "shell/plugins/updater.h"
#include "support/error.h"

namespace norla::shell::updater {

struct UpdaterOptions {
  std::vector<std::string> endpoints;  // the manifest URL comes first
  std::string pubkey;                  // the key setting: base64 of the public key file
  SemVer running_version;
  std::filesystem::path target;  // the executable an update replaces
  std::string platform;          // the manifest's key for this build
  // The package's signature carries "<program> <version>" as its trusted
  // comment, with the manifest's version text; the program is the product
  // name in lower case.
  std::string program;
  bool https_only = true;
  std::chrono::milliseconds timeout{std::chrono::seconds(60)};  // manifest: whole request; package: each wait
  std::uint64_t max_manifest_bytes = 1 << 20;
  std::uint64_t max_package_bytes = std::uint64_t{256} << 20;
  std::optional<Error> setup_error;  // reported by every check
};

// The configured settings, the running version and the running executable,
// resolved now.
UpdaterOptions updater_options(const AppContext& context);

std::unique_ptr<UpdaterPlugin> make_updater(UpdaterOptions options);
// The plug-in as the shell registers it: make_updater(updater_options(context)).
std::unique_ptr<UpdaterPlugin> make_updater(const AppContext& context);

}  // namespace norla::shell::updater
