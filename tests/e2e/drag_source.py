#!/usr/bin/python3
"""A window titled "Drag source" at the screen's top left that offers one
thing to drag: `uri FILE-URI` (text/uri-list) or `text TEXT` (text/plain).
Prints "ready" once shown, and ends after --lifetime seconds."""
import argparse

import gi

gi.require_version("Gtk", "3.0")
gi.require_version("Gdk", "3.0")
from gi.repository import Gdk, GLib, Gtk  # noqa: E402


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("kind", choices=["uri", "text"])
    parser.add_argument("value")
    parser.add_argument("--lifetime", type=int, default=60)
    args = parser.parse_args()

    window = Gtk.Window(title="Drag source")
    window.set_default_size(200, 200)
    window.move(0, 0)
    box = Gtk.EventBox()
    box.add(Gtk.Label(label="drag me"))
    window.add(box)
    target = "text/uri-list" if args.kind == "uri" else "text/plain"
    box.drag_source_set(Gdk.ModifierType.BUTTON1_MASK, [Gtk.TargetEntry.new(target, 0, 0)], Gdk.DragAction.COPY)

    def data_get(_widget, _context, data, _info, _time):
        if args.kind == "uri":
            data.set_uris([args.value])
        else:
            data.set_text(args.value, -1)
    box.connect("drag-data-get", data_get)
    window.connect("destroy", Gtk.main_quit)
    window.connect("map-event", lambda *_: print("ready", flush=True))
    GLib.timeout_add_seconds(args.lifetime, Gtk.main_quit)
    window.show_all()
    Gtk.main()


if __name__ == "__main__":
    main()
