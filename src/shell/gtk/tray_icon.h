// The application's tray icon: a StatusNotifierItem named after the product.
#pragma once

#include <memory>

#include "shell/context.h"
#include "shell/gtk/tray_sni.h"
#include "shell/tray.h"
#include "support/error.h"

namespace norla::shell::gtk {

// Main thread. Without a session bus the icon exists but waits unseen.
Result<std::shared_ptr<TrayIcon>> make_tray_icon(const AppConfig& config, const TrayIconOptions& options,
                                                 SniTrayCallbacks callbacks);

}  // namespace norla::shell::gtk
