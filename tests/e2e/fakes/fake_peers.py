#!/usr/bin/python3
"""Fake D-Bus peers of the desktop for the shell's tests, on the session bus.

  fake_peers.py watcher        org.kde.StatusNotifierWatcher that is also the tray host
  fake_peers.py notifications  org.freedesktop.Notifications [--caps body,actions,...]
  fake_peers.py filemanager    org.freedesktop.FileManager1

Each records what it is asked, prints one JSON line per call on stdout, and
answers the control interface app.norla.test.Fake on its object path: Calls()
returns the recorded calls as JSON; the watcher can drive the registered item
(CallItem, ItemProperties, ClickMenuItem), the notification server can emit its
signals (InvokeAction, Close). Every fake ends by itself after --lifetime
seconds or when the bus goes away.
"""
import argparse
import json
import sys

from gi.repository import Gio, GLib

CONTROL = """
  <interface name="app.norla.test.Fake">
    <method name="Calls"><arg type="s" direction="out"/></method>
    %s
  </interface>"""

WATCHER = """<node>
  <interface name="org.kde.StatusNotifierWatcher">
    <method name="RegisterStatusNotifierItem"><arg name="service" type="s" direction="in"/></method>
    <method name="RegisterStatusNotifierHost"><arg name="service" type="s" direction="in"/></method>
    <property name="RegisteredStatusNotifierItems" type="as" access="read"/>
    <property name="IsStatusNotifierHostRegistered" type="b" access="read"/>
    <property name="ProtocolVersion" type="i" access="read"/>
    <signal name="StatusNotifierItemRegistered"><arg type="s"/></signal>
    <signal name="StatusNotifierItemUnregistered"><arg type="s"/></signal>
    <signal name="StatusNotifierHostRegistered"/>
  </interface>""" + CONTROL % """
    <method name="CallItem">
      <arg name="method" type="s" direction="in"/><arg name="x" type="i" direction="in"/>
      <arg name="y" type="i" direction="in"/>
    </method>
    <method name="ItemProperties"><arg type="a{sv}" direction="out"/></method>
    <method name="ClickMenuItem"><arg name="label" type="s" direction="in"/></method>
""" + "</node>"

NOTIFICATIONS = """<node>
  <interface name="org.freedesktop.Notifications">
    <method name="GetCapabilities"><arg type="as" direction="out"/></method>
    <method name="Notify">
      <arg type="s" direction="in"/><arg type="u" direction="in"/><arg type="s" direction="in"/>
      <arg type="s" direction="in"/><arg type="s" direction="in"/><arg type="as" direction="in"/>
      <arg type="a{sv}" direction="in"/><arg type="i" direction="in"/><arg type="u" direction="out"/>
    </method>
    <method name="CloseNotification"><arg type="u" direction="in"/></method>
    <method name="GetServerInformation">
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
      <arg type="s" direction="out"/><arg type="s" direction="out"/>
    </method>
    <signal name="NotificationClosed"><arg type="u"/><arg type="u"/></signal>
    <signal name="ActionInvoked"><arg type="u"/><arg type="s"/></signal>
  </interface>""" + CONTROL % """
    <method name="InvokeAction"><arg name="id" type="u" direction="in"/><arg name="key" type="s" direction="in"/></method>
    <method name="Close"><arg name="id" type="u" direction="in"/><arg name="reason" type="u" direction="in"/></method>
""" + "</node>"

FILEMANAGER = """<node>
  <interface name="org.freedesktop.FileManager1">
    <method name="ShowFolders"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItems"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
    <method name="ShowItemProperties"><arg type="as" direction="in"/><arg type="s" direction="in"/></method>
  </interface>""" + CONTROL % "" + "</node>"

TIMEOUT_MS = 5000


def plain(value):
    """GLib variants and unpacked values as JSON-friendly data."""
    if isinstance(value, GLib.Variant):
        value = value.unpack()
    if isinstance(value, dict):
        return {k: plain(v) for k, v in value.items()}
    if isinstance(value, (list, tuple)):
        return [plain(v) for v in value]
    if isinstance(value, bytes):
        return list(value)
    return value


class Fake:
    def __init__(self, bus, name, path, xml):
        self.bus = bus
        self.name = name
        self.path = path
        self.calls = []
        node = Gio.DBusNodeInfo.new_for_xml(xml)
        for iface in node.interfaces:
            bus.register_object(path, iface, self._on_call, self._on_get, None)
        Gio.bus_own_name_on_connection(bus, name, Gio.BusNameOwnerFlags.NONE, self._acquired, self._lost)

    def _acquired(self, _bus, name):
        print(json.dumps({"ready": name}), flush=True)

    def _lost(self, _bus, name):
        print(json.dumps({"lost": name}), flush=True)
        sys.exit(1)

    def record(self, method, sender, **fields):
        call = {"method": method, "sender": sender, **fields}
        self.calls.append(call)
        print(json.dumps(call), flush=True)

    def _on_get(self, _bus, _sender, _path, _iface, prop):
        return self.get_property(prop)

    def get_property(self, prop):
        return None

    delay = 0.0  # seconds before a call of the peer's own interface is answered

    def _on_call(self, _bus, sender, _path, iface, method, params, invocation):
        if iface == "app.norla.test.Fake" and method == "Calls":
            invocation.return_value(GLib.Variant("(s)", (json.dumps(self.calls),)))
            return
        if self.delay:
            print(json.dumps({"arrived": method}), flush=True)
            GLib.timeout_add(int(self.delay * 1000), self._answer, sender, method, params, invocation)
        else:
            self._answer(sender, method, params, invocation)

    def _answer(self, sender, method, params, invocation):
        try:
            result = self.handle(sender, method, params.unpack())
            invocation.return_value(result)
        except GLib.Error as e:
            invocation.return_dbus_error("app.norla.test.Error", e.message)
        except Exception as e:  # a broken request must not end the fake
            invocation.return_dbus_error("app.norla.test.Error", repr(e))
        return False


class Watcher(Fake):
    def __init__(self, bus):
        super().__init__(bus, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher", WATCHER)
        self.items = []  # (bus name, object path)

    def get_property(self, prop):
        if prop == "RegisteredStatusNotifierItems":
            return GLib.Variant("as", [b + p for b, p in self.items])
        if prop == "IsStatusNotifierHostRegistered":
            return GLib.Variant("b", True)
        if prop == "ProtocolVersion":
            return GLib.Variant("i", 0)
        return None

    def item(self):
        if not self.items:
            raise GLib.Error("no item is registered")
        return self.items[-1]

    def call_item(self, iface, method, args, reply_type=None):
        bus_name, path = self.item()
        return self.bus.call_sync(bus_name, path, iface, method, args, reply_type, Gio.DBusCallFlags.NONE,
                                  TIMEOUT_MS, None)

    def handle(self, sender, method, args):
        if method == "RegisterStatusNotifierItem":
            service = args[0]
            # A path alone means the item lives on the caller's connection.
            item = (sender, service) if service.startswith("/") else (service, "/StatusNotifierItem")
            self.items.append(item)
            self.record(method, sender, service=service)
            self.bus.emit_signal(None, self.path, "org.kde.StatusNotifierWatcher", "StatusNotifierItemRegistered",
                                 GLib.Variant("(s)", (item[0] + item[1],)))
            return None
        if method == "RegisterStatusNotifierHost":
            self.record(method, sender, service=args[0])
            return None
        if method == "CallItem":
            name, x, y = args
            if name == "Scroll":
                self.call_item("org.kde.StatusNotifierItem", name, GLib.Variant("(is)", (x, "vertical")))
            else:
                self.call_item("org.kde.StatusNotifierItem", name, GLib.Variant("(ii)", (x, y)))
            return None
        if method == "ItemProperties":
            reply = self.call_item("org.freedesktop.DBus.Properties", "GetAll",
                                   GLib.Variant("(s)", ("org.kde.StatusNotifierItem",)), GLib.VariantType("(a{sv})"))
            return GLib.Variant.new_tuple(reply.get_child_value(0))
        if method == "ClickMenuItem":
            bus_name, _ = self.item()
            menu = self.call_item("org.freedesktop.DBus.Properties", "Get",
                                  GLib.Variant("(ss)", ("org.kde.StatusNotifierItem", "Menu")),
                                  GLib.VariantType("(v)")).unpack()[0]
            layout = self.bus.call_sync(bus_name, menu, "com.canonical.dbusmenu", "GetLayout",
                                        GLib.Variant("(iias)", (0, -1, [])), None, Gio.DBusCallFlags.NONE,
                                        TIMEOUT_MS, None).unpack()[1]
            found = self.find_label(layout, args[0])
            if found is None:
                raise GLib.Error("no menu item %r" % args[0])
            self.bus.call_sync(bus_name, menu, "com.canonical.dbusmenu", "Event",
                               GLib.Variant("(isvu)", (found, "clicked", GLib.Variant("i", 0), 0)), None,
                               Gio.DBusCallFlags.NONE, TIMEOUT_MS, None)
            return None
        raise GLib.Error("unknown method " + method)

    def find_label(self, layout, label):
        item_id, props, children = layout
        if props.get("label") == label:
            return item_id
        for child in children:
            found = self.find_label(child.unpack() if isinstance(child, GLib.Variant) else child, label)
            if found is not None:
                return found
        return None


class Notifications(Fake):
    def __init__(self, bus, caps):
        super().__init__(bus, "org.freedesktop.Notifications", "/org/freedesktop/Notifications", NOTIFICATIONS)
        self.caps = caps
        self.next_id = 1

    def emit(self, signal, signature, values):
        self.bus.emit_signal(None, self.path, "org.freedesktop.Notifications", signal,
                             GLib.Variant(signature, values))

    def handle(self, sender, method, args):
        if method == "GetCapabilities":
            self.record(method, sender)
            return GLib.Variant("(as)", (self.caps,))
        if method == "GetServerInformation":
            return GLib.Variant("(ssss)", ("fake", "norla tests", "1", "1.2"))
        if method == "Notify":
            app_name, replaces_id, app_icon, summary, body, actions, hints, expire_timeout = args
            nid = replaces_id or self.next_id
            if not replaces_id:
                self.next_id += 1
            self.record(method, sender, id=nid, app_name=app_name, replaces_id=replaces_id, app_icon=app_icon,
                        summary=summary, body=body, actions=actions, hints=plain(hints),
                        expire_timeout=expire_timeout)
            return GLib.Variant("(u)", (nid,))
        if method == "CloseNotification":
            self.record(method, sender, id=args[0])
            self.emit("NotificationClosed", "(uu)", (args[0], 3))
            return None
        if method == "InvokeAction":
            self.emit("ActionInvoked", "(us)", tuple(args))
            return None
        if method == "Close":
            self.emit("NotificationClosed", "(uu)", tuple(args))
            return None
        raise GLib.Error("unknown method " + method)


class FileManager(Fake):
    def __init__(self, bus):
        super().__init__(bus, "org.freedesktop.FileManager1", "/org/freedesktop/FileManager1", FILEMANAGER)

    def handle(self, sender, method, args):
        if method in ("ShowItems", "ShowFolders", "ShowItemProperties"):
            self.record(method, sender, uris=args[0], startup_id=args[1])
            return None
        raise GLib.Error("unknown method " + method)


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["watcher", "notifications", "filemanager"])
    parser.add_argument("--caps", default="actions,body", help="notification server capabilities")
    parser.add_argument("--delay", type=float, default=0.0, help="seconds before each call is answered")
    parser.add_argument("--lifetime", type=int, default=120, help="seconds before the fake ends itself")
    args = parser.parse_args()

    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    loop = GLib.MainLoop()
    bus.connect("closed", lambda *_: loop.quit())
    GLib.timeout_add_seconds(args.lifetime, loop.quit)
    if args.kind == "watcher":
        fake = Watcher(bus)
    elif args.kind == "notifications":
        fake = Notifications(bus, [c for c in args.caps.split(",") if c])
    else:
        fake = FileManager(bus)
    fake.delay = args.delay
    loop.run()
    del fake


if __name__ == "__main__":
    main()
