// The application context and the built-in configuration it carries.
#pragma once

#include <nlohmann/json.hpp>

#include "shell/context.h"

namespace norla::config {

shell::AppConfig app_config();
shell::PackageDetails package_details();

// The updater plug-in's settings as the JSON object of its settings entry:
// {"endpoints": [...], "pubkey": "...", "windows": {"installMode": "passive"}}.
nlohmann::json updater_settings_json(const shell::UpdaterSettings& settings);

// Built once at start-up, on the context thread; takes the asset table.
// A built-in value that does not parse is a broken invariant and does not return.
shell::AppContext generate_context(shell::EmbeddedAssets assets);

}  // namespace norla::config
