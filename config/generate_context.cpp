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

nlohmann::json updater_settings_json(const shell::UpdaterSettings& settings) {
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

  auto site = Url::parse(kSiteUrl);
  if (!site) fatal("the built-in start URL does not parse: " + site.error().message);
  auto grants = resolve_grants(site->host());
  if (!grants) fatal(grants.error().message);
  context.authority.grants = std::move(*grants);
  return context;
}

}  // namespace norla::config
