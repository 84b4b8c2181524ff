// The tray icon as a StatusNotifierItem on the session bus, its menu through
// libdbusmenu. Registers with the StatusNotifierWatcher whenever one appears,
// so a host that starts (or restarts) later still shows it.
#pragma once

#include <gio/gio.h>

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "shell/context.h"
#include "shell/tray.h"
#include "shell/types.h"
#include "support/error.h"

namespace norla::shell::gtk {

struct SniTrayOptions {
  std::string id;       // the tray icon's id, carried by its events ("main")
  std::string item_id;  // the item's Id on the bus: the application's identifier
  std::string title;    // the product name
  std::string tooltip;
  std::optional<RgbaImage> icon;
  Menu menu;  // plain items, separators and submenus
  bool menu_on_left_click = false;
};

struct SniTrayCallbacks {
  std::function<void(const std::string& item_id)> on_menu;  // a menu item's id, e.g. "tray-open"
  std::function<void(const TrayIconEvent&)> on_event;
};

// The icon's pixels as ARGB32 in network byte order; empty when there is none.
Result<std::vector<std::uint8_t>> argb32_pixels(const RgbaImage& image);

class SniTray final : public TrayIcon {
 public:
  // Build and use on the main thread: the bus calls the callbacks on the
  // thread-default main context of the caller. `session` is the shared session
  // bus (the menu server exports itself there) or null when there is none; the
  // tray then exists but is invisible.
  static Result<std::unique_ptr<SniTray>> create(GDBusConnection* session, SniTrayOptions options,
                                                 SniTrayCallbacks callbacks);
  ~SniTray() override;
  SniTray(const SniTray&) = delete;
  SniTray& operator=(const SniTray&) = delete;

  const std::string& id() const override { return options_.id; }
  const std::string& bus_name() const { return bus_name_; }

 private:
  struct Impl;
  SniTray(SniTrayOptions options, SniTrayCallbacks callbacks);

  SniTrayOptions options_;
  std::string bus_name_;
  std::unique_ptr<Impl> impl_;
};

}  // namespace norla::shell::gtk
