// The application context: the one read-only record the shell is built with.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/permissions.h"

namespace norla::shell {

struct RgbaImage {
  std::uint32_t width = 0;
  std::uint32_t height = 0;
  std::vector<std::uint8_t> pixels;  // width * height * 4, RGBA, top row first
};

struct SemVer {
  std::uint64_t major = 0, minor = 0, patch = 0;
  std::string pre;    // after "-", empty when none
  std::string build;  // after "+", empty when none
  std::string text() const;
};

struct UpdaterSettings {
  std::vector<std::string> endpoints;
  std::string pubkey;
  std::string windows_install_mode;  // "passive"
};

struct AppConfig {
  std::string product_name;
  std::string version;
  std::string identifier;
  std::string front_end_folder;
  std::vector<std::string> bundle_icons;
  std::vector<std::string> capabilities;
  UpdaterSettings updater;
};

struct PackageDetails {
  std::string name;
  SemVer version;
  std::string authors;
  std::string description;
  std::string package_name;
};

// Path (e.g. "/index.html") to the bytes of an asset built into the program
// (the local pages keep a brotli stream; the icon group its PNG files).
struct EmbeddedAsset {
  const std::uint8_t* data = nullptr;
  std::size_t size = 0;
};
using EmbeddedAssets = std::map<std::string, EmbeddedAsset>;

// A certificate the web view trusts beyond the system store, for the listed
// hosts only, so development builds can reach a local server over TLS.
// No file: the system store alone.
struct ExtraCertificate {
  std::string file;
  std::vector<std::string> hosts;
};

struct AppContext {
  AppConfig configuration;
  EmbeddedAssets assets;
  std::optional<RgbaImage> window_icon;
  PackageDetails package;
  PermissionAuthority authority;
  ExtraCertificate extra_certificate;
};

}  // namespace norla::shell
