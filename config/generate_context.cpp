/*
 * Assembles the application context from built-in constants and the asset table handed in by the
 * caller. generate_context calls the other builders here, then resolves the page grants from the
 * start URL's host. The version, the start URL and the grants have to be valid, and a failure
 * there ends in fatal. A window icon that cannot be loaded is passed on as an empty value instead.
 */
#include <algorithm>
#include <string>
#include <utility>

#include "config/build_settings.h"
#include "config/context.h"
#include "config/grants.h"
#include "config/permission_catalogue.h"
#include "config/window_icon.h"
#include "shell/updater/version.h"
#include "support/failure.h"
#include "support/url.h"

namespace norla::config {
shell::AppConfig app_config() {
  shell::AppConfig config;
  config.product_name = "Norla";
  config.version = std::string(kVersion);
  config.identifier = "app.norla.desktop";
  config.front_end_folder = "../ui";
  config.bundle_icons = {"icons/32x32.png", "icons/128x128.png", "icons/128x128@2x.png",
                         "icons/icon.icns", "icons/icon.ico",    "icons/Icon.icon"};
  config.capabilities = {"titlebar"};
  config.updater.endpoints = {std::string(kUpdateUrl)};
  config.updater.pubkey = std::string(kUpdatePubkey);
  config.updater.windows_install_mode = "passive";
  return config;
}

shell::PackageDetails package_details() {
  auto version = shell::updater::parse_version(kVersion);
  if (!version) fatal("the built-in version does not parse: " + version.error().message);
  return shell::PackageDetails{"Norla", std::move(*version), "", "", "norla-desktop"};
}

// The hosts the extra certificate vouches for: the site's and the API's, as
// the web view names them (an IPv6 address without its brackets).
shell::ExtraCertificate extra_certificate() {
  shell::ExtraCertificate extra;
  extra.file = std::string(kExtraCaFile);
  for (std::string_view text : {kSiteUrl, kApiUrl}) {
    auto url = Url::parse(text);
    // An address that does not parse or has no host is skipped without an error, so the list can
    // end up shorter or empty.
    if (!url || url->hostname().empty()) continue;
    std::string host = url->hostname();
    // hostname keeps the brackets of an IPv6 address: "[::1]" has five characters, and substr(1,
    // 3) leaves "::1".
    if (url->host_type() == HostType::ipv6) host = host.substr(1, host.size() - 2);
    // The site and the API may share a host, so a host already in the list is not added again.
    if (std::find(extra.hosts.begin(), extra.hosts.end(), host) == extra.hosts.end()) extra.hosts.push_back(host);
  }
  return extra;
}

nlohmann::json updater_settings_json(const shell::UpdaterSettings& settings) {
  // nlohmann::json reads a brace list made up of pairs that start with a string as an object,
  // which is why the nested braces give objects.
  return {{"endpoints", settings.endpoints},
          {"pubkey", settings.pubkey},
          {"windows", {{"installMode", settings.windows_install_mode}}}};
}

shell::AppContext generate_context(shell::EmbeddedAssets assets) {
  shell::AppContext context;
  context.configuration = app_config();
  context.assets = std::move(assets);
  context.window_icon = load_default_window_icon();
  context.package = package_details();
  context.authority.catalogue = permission_catalogue();
  context.extra_certificate = extra_certificate();

  auto site = Url::parse(kSiteUrl);
  if (!site) fatal("the built-in start URL does not parse: " + site.error().message);
  // host is used here rather than hostname, so a port in the start URL becomes part of the https
  // patterns.
  auto grants = resolve_grants(site->host());
  if (!grants) fatal(grants.error().message);
  context.authority.grants = std::move(*grants);
  return context;
}

}  // namespace norla::config
