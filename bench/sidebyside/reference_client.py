#!/usr/bin/python3
"""The yardstick for push latency: a plain client of the push stream that
registers a device, reads the event stream and shows each "push" event with
one Notify call on the session bus.

    reference_client.py API_HOST PORT CA_FILE ACCESS_TOKEN LIFETIME_SECONDS
"""
import http.client
import os
import json
import secrets
import ssl
import sys
import threading

from gi.repository import Gio, GLib

DEVICES = "/api/push/v1/devices"
STREAM = "/api/push/v1/desktop/stream"


def main():
    host, port, ca, access, lifetime = sys.argv[1], int(sys.argv[2]), sys.argv[3], sys.argv[4], float(sys.argv[5])
    # Ends by itself, whatever the stream does.
    threading.Timer(lifetime, lambda: os._exit(0)).start()
    bus = Gio.bus_get_sync(Gio.BusType.SESSION, None)
    context = ssl.create_default_context(cafile=ca)
    device = secrets.token_hex(16)
    auth = {"Authorization": "Bearer " + access, "Content-Type": "application/json"}

    conn = http.client.HTTPSConnection(host, port, context=context, timeout=10)
    conn.request("POST", DEVICES, body=json.dumps({"token": device}), headers=auth)
    registered = conn.getresponse()
    registered.read()
    if registered.status != 200:
        print(json.dumps({"error": registered.status}), flush=True)
        return 1
    conn = http.client.HTTPSConnection(host, port, context=context, timeout=lifetime)
    conn.request("GET", STREAM, headers=dict(auth, **{"X-Norla-Device": device, "Accept": "text/event-stream"}))
    resp = conn.getresponse()
    if resp.status != 200:
        print(json.dumps({"error": resp.status}), flush=True)
        return 1
    event, data = "message", []
    while True:
        line = resp.fp.readline()
        if not line:
            return 0
        line = line.decode("utf-8").rstrip("\r\n")
        if line.startswith(":"):
            continue
        if line:
            field, _, value = line.partition(":")
            value = value[1:] if value.startswith(" ") else value
            if field == "event":
                event = value
            elif field == "data":
                data.append(value)
            continue
        if event == "ready":
            print(json.dumps({"ready": True}), flush=True)
        elif event == "push":
            message = json.loads("\n".join(data))
            bus.call_sync("org.freedesktop.Notifications", "/org/freedesktop/Notifications",
                          "org.freedesktop.Notifications", "Notify",
                          GLib.Variant("(susssasa{sv}i)", ("reference", 0, "", message.get("title", ""),
                                                          message.get("body", ""), [], {}, -1)),
                          None, Gio.DBusCallFlags.NONE, 5000, None)
        event, data = "message", []


if __name__ == "__main__":
    sys.exit(main())
