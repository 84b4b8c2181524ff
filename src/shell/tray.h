/*
 * Describes a tray icon as options with a menu and two handlers, and gives the icon itself an
 * abstract interface that shows only its id.
 */
#pragma once

#include <functional>
#include <optional>
#include <string>

#include "shell/context.h"
#include "shell/types.h"

namespace norla::shell {

// A declaration is enough here, since the handlers take it by reference.
class Application;

using MenuEventHandler = std::function<void(Application&, const MenuEvent&)>;
using TrayIconEventHandler = std::function<void(Application&, const TrayIconEvent&)>;

struct TrayIconOptions {
  std::string id;
  std::string tooltip;
  std::optional<RgbaImage> icon;
  Menu menu;
  bool menu_on_left_click = true;
  MenuEventHandler on_menu_event;  // joins the application-wide menu listeners
  TrayIconEventHandler on_tray_icon_event;
};

class TrayIcon {
 public:
  virtual ~TrayIcon() = default;
  virtual const std::string& id() const = 0;
};

}  // namespace norla::shell
