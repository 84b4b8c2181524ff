/*
 * Fills the tray's options from the application's config and the caller's icon options, creates
 * the item on the session bus and passes on any error from the creation.
 */
#include "shell/gtk/tray_icon.h"

namespace norla::shell::gtk {

Result<std::shared_ptr<TrayIcon>> make_tray_icon(const AppConfig& config, const TrayIconOptions& options,
                                                 SniTrayCallbacks callbacks) {
  SniTrayOptions sni;
  sni.id = options.id;
  sni.item_id = config.identifier;
  sni.title = config.product_name;
  sni.tooltip = options.tooltip;
  sni.icon = options.icon;
  sni.menu = options.menu;
  sni.menu_on_left_click = options.menu_on_left_click;
  // No session bus is not an error: the item then waits unseen.
  g_autoptr(GDBusConnection) session = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr);
  // The local reference to the bus ends with this function; the tray takes its own through
  // ref_object.
  auto made = SniTray::create(session, std::move(sni), std::move(callbacks));
  if (!made) return tl::unexpected(made.error());
  return std::shared_ptr<TrayIcon>(std::move(*made));
}

}  // namespace norla::shell::gtk
