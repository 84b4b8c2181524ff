"""The real application against the stand-in of the product's servers, under
Xvfb, on a private session bus with private folders: the loading page, the
start values as the site's pages report them, an unreachable site, the tray
icon with close-to-hide, and the menu's find, Home and Back.

    test_app.py CLASS      (the build's `norla` in NORLA_E2E_NORLA)
"""

import os
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

APP = os.environ.get("NORLA_E2E_NORLA", "")
CA = os.environ.get("NORLA_E2E_CA", "")
OUT = os.environ.get("NORLA_E2E_OUT", "/tmp")

SITE_ROOT = "https://127.0.0.1:8443/"
VERSION = "0.6.0"
PLATFORM = "linux"
LOADING = (252, 252, 250)
RETRY_BUTTON = (196, 218, 98)
MATCHES = 6  # "norla" on the stand-in's /e2e/page


class AppTest(unittest.TestCase):
    window_manager = True
    landing = "/e2e/page"
    first_delay = 0
    standin = True

    def setUp(self):
        if not os.access(APP, os.X_OK) or not CA:
            harness.unavailable("the application is not built with the stand-in's settings")
        self.display = harness.Display(self.window_manager).__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.profile = harness.Profile()
        self.addCleanup(self.profile.cleanup)
        self.env = self.profile.env(self.display.env)
        self.site = None
        if self.standin:
            self.site = self.start_standin()
        elif not (harness.port_free(8443) and harness.port_free(8444)):
            harness.unavailable("port 8443 or 8444 is in use")

    def start_standin(self):
        env = {"NORLA_E2E_LANDING": self.landing, "NORLA_E2E_FIRST_DELAY": str(self.first_delay)}
        site = harness.Standin(os.path.dirname(CA), env=env)
        self.addCleanup(site.close)
        return site

    def start(self):
        app = harness.App(self.display, self.profile, [APP])
        self.addCleanup(app.stop)
        window = self.display.find_window()
        self.assertIsNotNone(window, "no window titled Norla; stderr: %s" % app.err)
        return app, window

    def page_report(self, after=0, timeout=20):
        """The n-th (from 0) report of /e2e/page once it has come."""
        got = harness.wait_for(lambda: len(self.site.reports("page")) > after, timeout)
        self.assertTrue(got, "the page did not report; log: %s" % [e["path"] for e in self.site.log()])
        return self.site.reports("page")[after]

    def find_state(self, load, want, timeout=10):
        """Waits until the page's last find report equals `want`."""
        def last():
            states = [r["data"] for r in self.site.reports("find") if r["load"] == load]
            return states[-1] if states else None
        harness.wait_for(lambda: last() == want, timeout)
        self.assertEqual(last(), want)

    def keys(self, window, *keys):
        self.display.run("xdotool", "windowactivate", "--sync", window)
        for k in keys:
            self.display.run("xdotool", "key", "--clearmodifiers", k)

    def viewable(self, window, want, timeout=10):
        return harness.wait_for(lambda: self.display.geometry(window)[4] == want, timeout)


class StartValues(AppTest):
    window_manager = False
    first_delay = 1.5  # the reachability check waits, so the loading page shows

    def test_loading_page_gives_way_to_the_site_whose_pages_get_the_start_values(self):
        app, window = self.start()
        x, y, w, h, _ = self.display.geometry(window)
        probe = (x + 40, y + h - 40)
        self.assertTrue(harness.wait_for(lambda: self.display.pixel(*probe) == LOADING, 10),
                        "the loading page's background never showed")
        self.display.screenshot(os.path.join(OUT, "app-loading.png"))
        page = self.page_report()
        self.display.screenshot(os.path.join(OUT, "app-site.png"))
        values = dict(page["data"])
        size = (values.pop("width"), values.pop("height"))
        self.assertEqual(values, {"top": True, "path": "/e2e/page", "start": SITE_ROOT, "desktop": VERSION,
                                  "os": PLATFORM, "find": "object", "history": 1})
        # The page may be laid out before the window has its size; it settles at 1280 x 820.
        def last_size():
            sizes = [(r["data"]["width"], r["data"]["height"]) for r in self.site.reports("size")
                     if r["load"] == page["load"]]
            return sizes[-1] if sizes else size
        harness.wait_for(lambda: last_size() == (1280, 820), 5)
        self.assertEqual(last_size(), (1280, 820))
        frame = harness.wait_for(lambda: self.site.reports("frame"), 10)
        self.assertTrue(frame, "the frame did not report")
        self.assertEqual({k: frame[0]["data"][k] for k in ("top", "start", "desktop", "os", "find")},
                         {"top": False, "start": None, "desktop": None, "os": None, "find": "undefined"})
        # First the loading page's check (a fetch), then its navigation.
        roots = [e for e in self.site.log() if e["path"] == "/"]
        self.assertEqual(len(roots), 2, [dict(e["headers"]).get("Accept") for e in roots])
        self.assertEqual(len(self.site.documents("/")), 1)
        self.assertEqual(app.err, [])


class Unreachable(AppTest):
    standin = False

    def retry_pixels(self):
        # The Retry button's colour under the status line, in the middle of the window.
        x, y, w, h, _ = self.display.geometry(self.window)
        cx, cy = x + w // 2, y + h // 2
        out = self.display.run("import", "-window", "root", "-crop", "300x120+%d+%d" % (cx - 150, cy + 20),
                               "-depth", "8", "txt:-").stdout
        return sum(1 for line in out.splitlines() if "(%d,%d,%d" % RETRY_BUTTON in line)

    def test_the_failure_text_and_retry_then_retry_opens_the_site(self):
        app, self.window = self.start()
        self.assertTrue(harness.wait_for(lambda: self.retry_pixels() > 500, 20),
                        "no Retry button; stderr: %s" % app.err)
        self.display.screenshot(os.path.join(OUT, "app-unreachable.png"))
        self.site = self.start_standin()
        # The button is the page's only control: Tab reaches it, Enter presses it.
        self.keys(self.window, "Tab", "Return")
        self.page_report()
        self.assertEqual(len(self.site.documents("/")), 1)


class Tray(AppTest):
    landing = ""  # the tray needs no page of its own

    def tray(self, method, *args):
        done = harness.gdbus_call(self.env, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                  "app.norla.test.Fake." + method, *args)
        self.assertEqual(done.returncode, 0, done.stderr)

    def close_window(self, window):
        # The window manager's close (WM_DELETE_WINDOW), as the title bar's button.
        self.keys(window, "alt+F4")
        self.assertTrue(self.viewable(window, False), "the window did not hide")

    def test_close_hides_and_the_tray_brings_the_window_back_and_quits(self):
        app, window = self.start()
        # The tray host comes after the program, as when a panel restarts.
        self.watcher = harness.FakePeer("watcher", self.env)
        self.addCleanup(self.watcher.close)
        self.assertTrue(harness.wait_for(
            lambda: any(c["method"] == "RegisterStatusNotifierItem" for c in self.watcher.calls), 10),
            "the tray item did not register")
        props = harness.gdbus_call(self.env, "org.kde.StatusNotifierWatcher", "/StatusNotifierWatcher",
                                   "app.norla.test.Fake.ItemProperties").stdout
        self.assertIn("'Norla'", props)  # title and tooltip
        self.assertIn("<false>", props.split("'ItemIsMenu':")[1][:12])  # a left click is the icon's own

        self.close_window(window)
        time.sleep(0.5)
        self.assertIsNone(app.proc.poll(), "closing ended the process")
        self.tray("CallItem", "Activate", 0, 0)  # a left click
        self.assertTrue(self.viewable(window, True), "a left click did not show the window")

        self.display.run("xdotool", "windowminimize", window)
        self.assertTrue(self.viewable(window, False), "the window did not minimize")
        self.tray("CallItem", "Activate", 0, 0)
        self.assertTrue(self.viewable(window, True), "a left click did not restore the minimized window")

        self.close_window(window)
        self.tray("ClickMenuItem", "Open Norla")
        self.assertTrue(self.viewable(window, True), "\"Open Norla\" did not show the window")
        self.display.screenshot(os.path.join(OUT, "app-tray-open.png"))

        self.close_window(window)
        self.tray("ClickMenuItem", "Quit Norla")
        self.assertEqual(app.proc.wait(10), 0)
        self.assertIn("main", harness.read_json(self.profile.state_file))
        self.assertEqual(app.err, [])


class Menu(AppTest):
    def test_find_opens_counts_and_moves_with_the_menu_keys(self):
        _, window = self.start()
        page = self.page_report()
        load = page["load"]
        self.keys(window, "ctrl+f")
        self.find_state(load, {"query": "", "count": ""})
        self.display.run("xdotool", "type", "--delay", "20", "norla")
        self.find_state(load, {"query": "norla", "count": "1 of %d" % MATCHES})
        time.sleep(0.5)  # the count is in the page before the bar is painted
        self.display.screenshot(os.path.join(OUT, "app-find.png"))
        self.keys(window, "ctrl+g", "ctrl+g")
        self.find_state(load, {"query": "norla", "count": "3 of %d" % MATCHES})
        self.keys(window, "ctrl+shift+g")
        self.find_state(load, {"query": "norla", "count": "2 of %d" % MATCHES})
        # Escape closes the bar; Ctrl+G then opens it again on the same text.
        self.keys(window, "Escape")
        self.find_state(load, None)
        self.keys(window, "ctrl+g")
        self.find_state(load, {"query": "norla", "count": "1 of %d" % MATCHES})

    def test_back_is_silent_without_history_and_goes_back_after_home(self):
        app, window = self.start()
        first = self.page_report()
        shown = harness.wait_for(lambda: self.site.reports("show"), 10)
        self.assertEqual(len(shown or []), 1, "the first page was not shown once")
        # Without history Back does nothing: no page is shown or asked for.
        self.keys(window, "ctrl+bracketleft")
        moved = harness.wait_for(lambda: len(self.site.reports("show")) > 1 or
                                 len(self.site.documents("/e2e/page")) > 1, 1.5)
        self.assertFalse(moved, "Back left the page: %s" % ([(e["time"], e["path"]) for e in self.site.log()] + app.err))
        # Home opens the site again through the loading page: a second entry.
        self.keys(window, "ctrl+shift+h")
        second = self.page_report(after=1)
        self.assertNotEqual(second["load"], first["load"])
        self.assertEqual(second["data"]["history"], 2)
        self.assertEqual(len(self.site.documents("/")), 2)  # the loading page opened the site again
        # Back now returns to the first entry (from the page cache or anew).
        shows = len(self.site.reports("show"))
        self.keys(window, "ctrl+bracketleft")
        back = harness.wait_for(lambda: self.site.reports("show")[shows:], 10)
        self.assertTrue(back, "Back did not go back; stderr: %s" % app.err)
        self.assertEqual(back[0]["data"]["path"], "/e2e/page")
        self.assertNotEqual(back[0]["load"], second["load"])
        self.assertEqual(app.err, [])

    def test_about_names_the_program_and_quit_ends_it_cleanly(self):
        app, window = self.start()
        # Help is the fourth menu; its one item is About.
        self.keys(window, "F10", "Right", "Right", "Right", "Down", "Return")
        about = self.display.find_window("About Norla", timeout=10)
        self.assertIsNotNone(about, "no About window")
        self.display.screenshot(os.path.join(OUT, "app-about.png"))
        self.display.run("xdotool", "key", "Escape")
        self.keys(window, "ctrl+q")
        self.assertEqual(app.proc.wait(10), 0)
        self.assertIn("main", harness.read_json(self.profile.state_file))
        self.assertEqual(app.err, [])


if __name__ == "__main__":
    harness.main(app=APP, tools=("Xvfb", "openbox", "xdotool", "xwininfo", "import", "gdbus"))
