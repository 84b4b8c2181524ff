"""The page-to-native command bridge of the real application against the
stand-in: a page of the site paints the window; the same call from a frame
and a window of another origin, and from a page of another origin, is
refused naming the command; alert shows nothing and confirm answers false."""

import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import unittest
import urllib.request
from urllib.parse import urlsplit

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), ".."))
import harness  # noqa: E402

APP = os.environ.get("NORLA_E2E_NORLA", "")
CA = os.environ.get("NORLA_E2E_CA", "")
SITE = urlsplit(os.environ.get("NORLA_E2E_SITE_URL", ""))
API = urlsplit(os.environ.get("NORLA_E2E_API_URL", ""))
STANDIN = os.environ.get("NORLA_E2E_STANDIN", "")
OUT = os.environ.get("NORLA_E2E_OUT", "/tmp")

COMMAND = "plugin:window|set_background_color"
REFUSED = COMMAND + " not allowed"
PAINTED = (10, 200, 30)
LOADING = (252, 252, 250)
EXPECTED = {"colour", "malformed", "ungranted", "dialogs", "frame", "frame-top", "popup", "other"}


def usable():
    """Why the test cannot run here, or None."""
    if not os.access(APP, os.X_OK):
        return "the application is not built"
    if SITE.hostname != "127.0.0.1" or API.hostname != "127.0.0.1" or not CA or not STANDIN:
        return "the build does not point at the stand-in"
    for port in (SITE.port, API.port):
        if listening(port):
            return "port %s is in use" % port
    return None


def listening(port):
    # Connecting, not binding: closed connections linger on the port a while.
    with socket.socket() as s:
        s.settimeout(1)
        return s.connect_ex(("127.0.0.1", port)) == 0


class Standin:
    """The stand-in on the build's ports with the certificate the build trusts;
    it stops by itself after `lifetime` seconds."""

    def __init__(self, lifetime=100):
        self.dir = tempfile.mkdtemp(prefix="norla-bridge-e2e-")
        ready = os.path.join(self.dir, "ready.json")
        self.proc = subprocess.Popen(
            [sys.executable, STANDIN, "--cert-dir", os.path.dirname(CA), "--site-port", str(SITE.port),
             "--api-port", str(API.port), "--log", os.path.join(self.dir, "requests.log"), "--ready-file", ready,
             "--lifetime", str(lifetime)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        up = harness.wait_for(lambda: os.path.exists(ready) or self.proc.poll() is not None, 15)
        self.up = bool(up) and self.proc.poll() is None
        self.tls = ssl.create_default_context(cafile=CA)

    def request(self, method, path, body=None):
        req = urllib.request.Request("https://127.0.0.1:%d%s" % (SITE.port, path), data=body, method=method)
        with urllib.request.urlopen(req, context=self.tls, timeout=5) as resp:
            return resp.read()

    def reports(self):
        return {r["what"]: r for r in json.loads(self.request("GET", "/__bridge/reports"))}

    def close(self):
        harness.stop(self.proc)
        self.proc.stderr.close()
        shutil.rmtree(self.dir, ignore_errors=True)


class Bridge(unittest.TestCase):
    def test_site_paints_and_everyone_else_is_refused(self):
        standin = Standin()
        self.addCleanup(standin.close)
        if not standin.up:
            self.fail("the stand-in did not start: %s" % standin.proc.stderr.read()[-300:])
        standin.request("POST", "/__bridge/start", b"/bridge/colour")

        display = harness.Display().__enter__()
        self.addCleanup(display.__exit__, None, None, None)
        profile = harness.Profile()
        self.addCleanup(profile.cleanup)
        app = harness.App(display, profile, [APP])
        self.addCleanup(app.stop)
        window = display.find_window()
        self.assertIsNotNone(window, "no window; stderr: %s" % app.err)

        reports = harness.wait_for(lambda: (lambda r: r if EXPECTED <= r.keys() else None)(standin.reports()), 40)
        display.screenshot(os.path.join(OUT, "bridge.png"))
        self.assertIsNotNone(reports, "reports %s; stderr %s" % (standin.reports(), app.err))

        site, api = SITE.port, API.port
        cases = [
            # what, origin that reported, want ok, text the answer must hold
            ("colour", site, True, None),
            ("malformed", site, False, COMMAND + ": the colour's part 3 must be a whole number 0-255, not 300"),
            ("ungranted", site, False, "plugin:dialog|message not allowed"),
            ("frame", api, False, REFUSED),
            ("other", api, False, REFUSED),
        ]
        for what, port, ok, text in cases:
            with self.subTest(what):
                r = reports[what]
                self.assertEqual((r["origin_port"], r["ok"]), (port, ok), r)
                if text:
                    self.assertIn(text, r["error"])
        with self.subTest("a window the frame opened has no trust of its own"):
            self.assertIn(REFUSED, reports["popup"]["bridge"])
        with self.subTest("the frame cannot reach the top page's function"):
            self.assertEqual(reports["frame-top"]["top"], "blocked")
        with self.subTest("alert and confirm answer at once and show nothing"):
            # A dialog would hold the page's script until someone answered it.
            self.assertEqual((reports["dialogs"]["alert"], reports["dialogs"]["confirm"]), ("undefined", False))

        # The window shows the site's colour through the transparent pages; the
        # refused calls asked for red.
        x, y, w, h, _ = display.geometry(window)
        probe = (x + w // 2, y + h // 2)
        self.assertTrue(harness.wait_for(lambda: display.pixel(*probe) == PAINTED, 5),
                        "window pixel %s" % (display.pixel(*probe),))


if __name__ == "__main__":
    reason = usable()
    if reason:
        harness.exit_unavailable(reason)
    harness.main(app=APP, tools=("Xvfb", "xdotool", "xwininfo", "import"))
