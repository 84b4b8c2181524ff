// The running application as the system sees it. Shared (copies of the
// handle are std::shared_ptr copies) and usable from any thread unless a
// method says otherwise.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string_view>

#include "shell/context.h"
#include "shell/plugins/dialog.h"
#include "shell/plugins/notifier.h"
#include "shell/plugins/opener.h"
#include "shell/plugins/updater.h"
#include "shell/tray.h"
#include "shell/webview_window.h"
#include "support/error.h"

namespace norla::shell {

class Application {
 public:
  virtual ~Application() = default;

  virtual std::shared_ptr<WebviewWindow> get_webview_window(std::string_view label) = 0;
  // Main thread only.
  virtual Result<std::shared_ptr<WebviewWindow>> build_webview_window(WebviewWindowOptions options) = 0;
  virtual Result<std::shared_ptr<TrayIcon>> build_tray_icon(TrayIconOptions options) = 0;

  // Fails once the event loop has ended.
  virtual Status run_on_main_thread(std::function<void()> task) = 0;
  virtual bool on_main_thread() const = 0;

  // End the event loop (plug-ins' exit work runs) and the process with `code`.
  virtual void exit(int code) = 0;
  // End the event loop cleanly and start the installed program again.
  virtual void restart() = 0;

  virtual Result<std::filesystem::path> app_data_dir() = 0;
  virtual Result<std::filesystem::path> app_config_dir() = 0;
  virtual Result<std::filesystem::path> download_dir() = 0;

  virtual const AppContext& context() const = 0;
  const PackageDetails& package_info() const { return context().package; }
  const std::optional<RgbaImage>& default_window_icon() const { return context().window_icon; }

  virtual Result<Menu> default_menu() = 0;

  // Plug-ins registered at start-up.
  virtual MessageDialogPlugin& dialog() = 0;
  virtual OpenerPlugin& opener() = 0;
  virtual UpdaterPlugin& updater() = 0;
  virtual Notifier& notifier() = 0;
};

using AppHandle = std::shared_ptr<Application>;

}  // namespace norla::shell
