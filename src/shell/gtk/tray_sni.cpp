/*
 * Exports a tray icon as a D-Bus object and answers the host's property reads and clicks.
 * SniTray::create checks the menu and converts the icon before it touches the bus, then exports
 * item and menu, claims a bus name and looks out for the watcher; registration follows from the
 * main loop once both are there. The menu has two forms built from the same items, dbusmenu items
 * for hosts that draw it and a GTK popup for hosts that do not, and both lead to the same
 * callbacks.
 */
#include "shell/gtk/tray_sni.h"

#include <gtk/gtk.h>
#include <libdbusmenu-glib/menuitem.h>
#include <libdbusmenu-glib/server.h>
#include <unistd.h>

#include <atomic>
#include <limits>

#include "shell/gtk/glib_ownership.h"

namespace norla::shell::gtk {
namespace {

constexpr const char* kItemPath = "/StatusNotifierItem";
constexpr const char* kMenuPath = "/MenuBar";
constexpr const char* kWatcherName = "org.kde.StatusNotifierWatcher";

// GDBus checks calls against this description before on_method or on_get_property runs: an
// undeclared method never arrives, and arguments have the declared types. A property added here
// needs a branch of the same type in on_get_property.
constexpr const char* kItemXml = R"xml(<node>
  <interface name="org.kde.StatusNotifierItem">
    <property name="Category" type="s" access="read"/>
    <property name="Id" type="s" access="read"/>
    <property name="Title" type="s" access="read"/>
    <property name="Status" type="s" access="read"/>
    <property name="WindowId" type="i" access="read"/>
    <property name="IconThemePath" type="s" access="read"/>
    <property name="IconName" type="s" access="read"/>
    <property name="IconPixmap" type="a(iiay)" access="read"/>
    <property name="OverlayIconName" type="s" access="read"/>
    <property name="OverlayIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionIconName" type="s" access="read"/>
    <property name="AttentionIconPixmap" type="a(iiay)" access="read"/>
    <property name="AttentionMovieName" type="s" access="read"/>
    <property name="ToolTip" type="(sa(iiay)ss)" access="read"/>
    <property name="ItemIsMenu" type="b" access="read"/>
    <property name="Menu" type="o" access="read"/>
    <method name="ContextMenu"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Activate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="SecondaryActivate"><arg name="x" type="i" direction="in"/><arg name="y" type="i" direction="in"/></method>
    <method name="Scroll"><arg name="delta" type="i" direction="in"/><arg name="orientation" type="s" direction="in"/></method>
    <signal name="NewTitle"/>
    <signal name="NewIcon"/>
    <signal name="NewAttentionIcon"/>
    <signal name="NewOverlayIcon"/>
    <signal name="NewToolTip"/>
    <signal name="NewStatus"><arg name="status" type="s"/></signal>
  </interface>
</node>)xml";

GDBusInterfaceInfo* item_interface() {
  static GDBusNodeInfo* node = g_dbus_node_info_new_for_xml(kItemXml, nullptr);
  return node->interfaces[0];
}

// Walks submenus depth first and stops at the first standard item. The two menu builders treat
// whatever is neither separator nor submenu as a plain clickable item, so a standard one must not
// reach them. An empty menu passes.
Status check_tray_menu(const std::vector<MenuItem>& items) {
  for (const auto& item : items) {
    if (item.kind == MenuItem::Kind::Standard) return fail("the tray menu cannot hold standard items");
    if (auto inner = check_tray_menu(item.items); !inner) return inner;
  }
  return {};
}

// What one clickable item needs when it is chosen. Sharing the callbacks keeps them alive while
// any item's handler still refers to them.
struct MenuAction {
  std::shared_ptr<SniTrayCallbacks> callbacks;
  std::string id;
};

void on_dbusmenu_activated(DbusmenuMenuitem*, guint, gpointer data) {
  auto& a = *static_cast<MenuAction*>(data);
  if (a.callbacks->on_menu) a.callbacks->on_menu(a.id);
}
// GTK's activate signal passes two arguments and dbusmenu's three, so one function cannot be
// connected to both.
void on_gtk_menu_activated(GtkMenuItem*, gpointer data) { on_dbusmenu_activated(nullptr, 0, data); }

void add_dbusmenu_items(DbusmenuMenuitem* parent, const std::vector<MenuItem>& items,
                        const std::shared_ptr<SniTrayCallbacks>& callbacks) {
  for (const auto& item : items) {
    // The parent takes its own reference on append; the one from creation ends with each pass of
    // the loop.
    ObjectRef<DbusmenuMenuitem> owned(dbusmenu_menuitem_new());
    DbusmenuMenuitem* mi = owned.get();
    if (item.kind == MenuItem::Kind::Separator) {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_TYPE, "separator");
    } else {
      dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_LABEL, item.text.c_str());
      dbusmenu_menuitem_property_set_bool(mi, DBUSMENU_MENUITEM_PROP_ENABLED, item.enabled);
      if (item.kind == MenuItem::Kind::Submenu) {
        dbusmenu_menuitem_property_set(mi, DBUSMENU_MENUITEM_PROP_CHILD_DISPLAY,
                                       DBUSMENU_MENUITEM_CHILD_DISPLAY_SUBMENU);
        add_dbusmenu_items(mi, item.items, callbacks);
      } else {
        connect_owning(mi, DBUSMENU_MENUITEM_SIGNAL_ITEM_ACTIVATED, G_CALLBACK(on_dbusmenu_activated),
                       new MenuAction{callbacks, item.id});
      }
    }
    dbusmenu_menuitem_child_append(parent, mi);
  }
}

void add_gtk_items(GtkMenuShell* shell, const std::vector<MenuItem>& items,
                   const std::shared_ptr<SniTrayCallbacks>& callbacks) {
  for (const auto& item : items) {
    GtkWidget* widget = nullptr;
    if (item.kind == MenuItem::Kind::Separator) {
      widget = gtk_separator_menu_item_new();
    } else {
      widget = gtk_menu_item_new_with_label(item.text.c_str());
      gtk_widget_set_sensitive(widget, item.enabled);
      if (item.kind == MenuItem::Kind::Submenu) {
        GtkWidget* submenu = gtk_menu_new();
        add_gtk_items(GTK_MENU_SHELL(submenu), item.items, callbacks);
        gtk_menu_item_set_submenu(GTK_MENU_ITEM(widget), submenu);
      } else {
        connect_owning(widget, "activate", G_CALLBACK(on_gtk_menu_activated), new MenuAction{callbacks, item.id});
      }
    }
    gtk_widget_show(widget);
    gtk_menu_shell_append(shell, widget);
  }
}

// Gives an array with one (width, height, bytes) entry, or an empty array without an icon; a 2x1
// icon gives (2, 1, 8 bytes). The pixels are copied, and the result is a floating reference for
// the receiver to take over.
GVariant* pixmap_variant(const std::optional<RgbaImage>& icon, const std::vector<std::uint8_t>& argb) {
  GVariantBuilder b;
  g_variant_builder_init(&b, G_VARIANT_TYPE("a(iiay)"));
  if (icon && !argb.empty()) {
    GVariant* bytes = g_variant_new_fixed_array(G_VARIANT_TYPE_BYTE, argb.data(), argb.size(), 1);
    g_variant_builder_add(&b, "(ii@ay)", static_cast<gint32>(icon->width), static_cast<gint32>(icon->height), bytes);
  }
  return g_variant_builder_end(&b);
}

GVariant* empty_pixmaps() { return g_variant_new_array(G_VARIANT_TYPE("(iiay)"), nullptr, 0); }

std::atomic<int> next_item_number{1};

}  // namespace

Result<std::vector<std::uint8_t>> argb32_pixels(const RgbaImage& image) {
  constexpr auto kMax = static_cast<std::uint64_t>(std::numeric_limits<gint32>::max());
  // Widening first keeps the product from wrapping for accepted sides: even 2147483647 squared
  // times 4 stays below 2^64. The limit is that of gint32 because the pixmap carries its sides as
  // signed 32-bit values. A 16x16 icon needs 1024 bytes; 1023 is refused.
  const std::uint64_t expected = std::uint64_t{image.width} * image.height * 4;
  if (image.width == 0 || image.height == 0 || image.width > kMax || image.height > kMax ||
      image.pixels.size() != expected) {
    return fail("the tray icon has " + std::to_string(image.pixels.size()) + " bytes for " +
                std::to_string(image.width) + "x" + std::to_string(image.height) + " pixels");
  }
  std::vector<std::uint8_t> out(image.pixels.size());
  // The size check makes the length a multiple of 4, so i + 3 stays in range. RGBA 10 20 30 FF
  // becomes FF 10 20 30, whatever the machine's byte order.
  for (std::size_t i = 0; i < out.size(); i += 4) {
    out[i] = image.pixels[i + 3];  // A
    out[i + 1] = image.pixels[i];  // R
    out[i + 2] = image.pixels[i + 1];
    out[i + 3] = image.pixels[i + 2];
  }
  return out;
}

// GLib callbacks get this object's raw address, so it must stay put on the heap; moving the
// unique_ptr that owns it does no harm. It reads the owner's options, which outlive it because
// impl_ is SniTray's last member and is destroyed first.
struct SniTray::Impl {
  SniTray* owner = nullptr;
  std::shared_ptr<SniTrayCallbacks> callbacks;
  std::vector<std::uint8_t> argb;
  ObjectRef<GDBusConnection> connection;
  ObjectRef<GCancellable> cancellable{g_cancellable_new()};
  guint object_id = 0, own_id = 0, watch_id = 0;
  bool name_owned = false, watcher_present = false;
  ObjectRef<DbusmenuServer> menu_server;
  ObjectRef<DbusmenuMenuitem> menu_root;
  GtkWidget* popup = nullptr;

  // Callbacks are detached before the members they use are freed, and the connection must still be
  // there to unregister the object. Without a session bus the ids are 0 and those steps are
  // skipped.
  ~Impl() {
    g_cancellable_cancel(cancellable.get());
    if (watch_id != 0) g_bus_unwatch_name(watch_id);
    if (own_id != 0) g_bus_unown_name(own_id);
    if (object_id != 0) g_dbus_connection_unregister_object(connection.get(), object_id);
    if (popup != nullptr) gtk_widget_destroy(popup);
    // The menu's server goes before the items it serves, then the bus.
    menu_server.reset();
    menu_root.reset();
    connection.reset();
  }

  // The bus reports a click as one call, so press and release are produced here, one right after
  // the other at the same position.
  void deliver(MouseButton button, gint32 x, gint32 y) {
    if (!callbacks->on_event) return;
    TrayIconEvent event;
    event.kind = TrayIconEvent::Kind::Click;
    event.id = owner->options_.id;
    event.button = button;
    event.position = Position{static_cast<double>(x), static_cast<double>(y)};
    event.state = ButtonState::Pressed;
    callbacks->on_event(event);
    event.state = ButtonState::Released;
    callbacks->on_event(event);
  }

  // Hosts that call ContextMenu expect the item to show its own menu.
  void pop_up_menu(gint32 x, gint32 y) {
    if (gdk_display_get_default() == nullptr) return;
    // Built on the first request and reused afterwards. No parent takes the floating reference, so
    // it is sunk here.
    if (popup == nullptr) {
      popup = gtk_menu_new();
      g_object_ref_sink(popup);
      add_gtk_items(GTK_MENU_SHELL(popup), owner->options_.menu.items, callbacks);
    }
    // A D-Bus call carries no input event to anchor the menu to: place it at
    // the pointer, or where the host says the click was.
    GdkScreen* screen = gdk_screen_get_default();
    // The host's x and y are only the fallback: with the pointer at 1200,8 they are overwritten,
    // and the menu's top-left corner goes there.
    GdkRectangle at{x, y, 1, 1};
    if (GdkSeat* seat = gdk_display_get_default_seat(gdk_display_get_default())) {
      if (GdkDevice* pointer = gdk_seat_get_pointer(seat)) gdk_device_get_position(pointer, &screen, &at.x, &at.y);
    }
    gtk_menu_popup_at_rect(GTK_MENU(popup), gdk_screen_get_root_window(screen), &at, GDK_GRAVITY_NORTH_WEST,
                           GDK_GRAVITY_NORTH_WEST, nullptr);
  }

  // Called when the name is acquired and when the watcher appears; whichever comes second gets
  // past the check. The name must be owned first because it is what the watcher is given to find
  // the item.
  void register_with_watcher() {
    if (!name_owned || !watcher_present) return;
    // The reply is ignored, and the flag keeps the call from starting a watcher. The destructor's
    // cancel ends a call still waiting within its 5000 ms.
    g_dbus_connection_call(connection.get(), kWatcherName, "/StatusNotifierWatcher", kWatcherName,
                           "RegisterStatusNotifierItem", g_variant_new("(s)", owner->bus_name_.c_str()), nullptr,
                           G_DBUS_CALL_FLAGS_NO_AUTO_START, 5000, cancellable.get(), nullptr, nullptr);
  }

  static void on_method(GDBusConnection*, const char*, const char*, const char*, const char* method, GVariant* params,
                        GDBusMethodInvocation* invocation, gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    gint32 x = 0, y = 0;
    // Scroll carries an int and a string, so unpacking it as two ints would be a type mismatch; it
    // is answered and otherwise ignored.
    if (g_strcmp0(method, "Scroll") != 0) g_variant_get(params, "(ii)", &x, &y);
    // Answering first keeps the host from waiting on the callbacks or the menu. The invocation is
    // used up by this and must not be touched afterwards.
    g_dbus_method_invocation_return_value(invocation, nullptr);
    if (g_strcmp0(method, "Activate") == 0) {
      self.deliver(MouseButton::Left, x, y);
      if (self.owner->options_.menu_on_left_click) self.pop_up_menu(x, y);
    } else if (g_strcmp0(method, "SecondaryActivate") == 0) {
      self.deliver(MouseButton::Middle, x, y);
    } else if (g_strcmp0(method, "ContextMenu") == 0) {
      self.deliver(MouseButton::Right, x, y);
      self.pop_up_menu(x, y);
    }
  }

  static GVariant* on_get_property(GDBusConnection*, const char*, const char*, const char*, const char* name,
                                   GError** error, gpointer data) {
    auto& self = *static_cast<Impl*>(data);
    const SniTrayOptions& o = self.owner->options_;
    std::string_view p = name;
    if (p == "Category") return g_variant_new_string("ApplicationStatus");
    if (p == "Id") return g_variant_new_string(o.item_id.c_str());
    if (p == "Title") return g_variant_new_string(o.title.c_str());
    if (p == "Status") return g_variant_new_string("Active");
    if (p == "WindowId") return g_variant_new_int32(0);
    if (p == "IconThemePath" || p == "IconName" || p == "OverlayIconName" || p == "AttentionIconName" ||
        p == "AttentionMovieName") {
      return g_variant_new_string("");
    }
    if (p == "IconPixmap") return pixmap_variant(o.icon, self.argb);
    if (p == "OverlayIconPixmap" || p == "AttentionIconPixmap") return empty_pixmaps();
    if (p == "ToolTip") return g_variant_new("(s@a(iiay)ss)", "", empty_pixmaps(), o.tooltip.c_str(), "");
    if (p == "ItemIsMenu") return g_variant_new_boolean(o.menu_on_left_click);
    if (p == "Menu") return g_variant_new_object_path(self.menu_server ? kMenuPath : "/");
    // Reached only by a property that kItemXml declares and the branches above lack.
    g_set_error(error, G_DBUS_ERROR, G_DBUS_ERROR_UNKNOWN_PROPERTY, "no property %s", name);
    return nullptr;
  }
};

SniTray::SniTray(SniTrayOptions options, SniTrayCallbacks callbacks)
    : options_(std::move(options)), impl_(std::make_unique<Impl>()) {
  impl_->owner = this;
  impl_->callbacks = std::make_shared<SniTrayCallbacks>(std::move(callbacks));
}

SniTray::~SniTray() = default;

Result<std::unique_ptr<SniTray>> SniTray::create(GDBusConnection* session, SniTrayOptions options,
                                                 SniTrayCallbacks callbacks) {
  // Menu and icon are checked before the tray is built, so a bad one fails even without a session
  // bus and leaves nothing exported.
  if (auto checked = check_tray_menu(options.menu.items); !checked) return tl::unexpected(checked.error());
  std::vector<std::uint8_t> argb;
  if (options.icon) {
    auto converted = argb32_pixels(*options.icon);
    if (!converted) return tl::unexpected(converted.error());
    argb = std::move(*converted);
  }
  std::unique_ptr<SniTray> tray(new SniTray(std::move(options), std::move(callbacks)));
  Impl& impl = *tray->impl_;
  impl.argb = std::move(argb);
  // The second tray of process 4321 is named org.kde.StatusNotifierItem-4321-2.
  tray->bus_name_ =
      "org.kde.StatusNotifierItem-" + std::to_string(getpid()) + "-" + std::to_string(next_item_number.fetch_add(1));
  if (session == nullptr) return tray;  // no session bus: the tray exists, unseen

  impl.connection = ref_object(session);
  static const GDBusInterfaceVTable vtable{Impl::on_method, Impl::on_get_property, nullptr, {}};
  g_autoptr(GError) error = nullptr;
  // Item and menu are exported before the name is claimed, so a host that learns the name finds
  // both. Registration fails if the connection already exports this interface at the path; the
  // early return then destroys the half-built tray.
  impl.object_id =
      g_dbus_connection_register_object(session, kItemPath, item_interface(), &vtable, &impl, nullptr, &error);
  if (impl.object_id == 0) return fail(std::string("could not export the tray item: ") + error->message);

  impl.menu_server.reset(dbusmenu_server_new(kMenuPath));
  impl.menu_root.reset(dbusmenu_menuitem_new());
  add_dbusmenu_items(impl.menu_root.get(), tray->options_.menu.items, impl.callbacks);
  dbusmenu_server_set_root(impl.menu_server.get(), impl.menu_root.get());

  // Both callbacks arrive from the main loop, not during this call; losing the name clears the
  // flag and so blocks further registration.
  impl.own_id = g_bus_own_name_on_connection(
      session, tray->bus_name_.c_str(), G_BUS_NAME_OWNER_FLAGS_NONE,
      [](GDBusConnection*, const char*, gpointer data) {
        auto& self = *static_cast<Impl*>(data);
        self.name_owned = true;
        self.register_with_watcher();
      },
      [](GDBusConnection*, const char*, gpointer data) { static_cast<Impl*>(data)->name_owned = false; }, &impl,
      nullptr);
  impl.watch_id = g_bus_watch_name_on_connection(
      session, kWatcherName, G_BUS_NAME_WATCHER_FLAGS_NONE,
      [](GDBusConnection*, const char*, const char*, gpointer data) {
        auto& self = *static_cast<Impl*>(data);
        self.watcher_present = true;
        self.register_with_watcher();
      },
      [](GDBusConnection*, const char*, gpointer data) { static_cast<Impl*>(data)->watcher_present = false; }, &impl,
      nullptr);
  return tray;
}

}  // namespace norla::shell::gtk
