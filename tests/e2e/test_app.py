"""The real application against the stand-in of the product's servers, under
Xvfb, on a private session bus with private folders: the loading page, the
start values as the site's pages report them, an unreachable site, the tray
icon with close-to-hide, and the menu's find, Home and Back.

    test_app.py CLASS      (the build's `norla` in NORLA_E2E_NORLA)
"""

import os
import subprocess
import sys
import time
import unittest
import urllib.parse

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


class FailingSite(AppTest):
    """The reachability check is answered at once; every document request of
    the site then hangs or loses its connection."""
    standin = False

    def serve(self, documents):
        cert = harness.ensure_certificate(CA)
        if cert is None:
            harness.unavailable("no key for the stand-in's certificate")
        self.documents = 0

        def take(handler):
            if "text/html" not in handler.headers.get("Accept", ""):
                return False
            self.documents += 1
            documents(handler)
            return True
        self.site = harness.Site(*cert, "<title>Site</title>", port=8443, take=take)
        self.addCleanup(self.site.close)

    def failure_shown_and_retry_works(self, app, window):
        """Retry painted where the loading page puts it, and a click on it starts a new check."""
        self.window = window
        started = time.monotonic()
        self.assertTrue(harness.wait_for(lambda: Unreachable.retry_pixels(self) > 500, 35),
                        "no Retry button; stderr: %s" % app.err)
        # Both navigations waited for: about 20 s after the check.
        self.assertGreater(time.monotonic() - started, 12)
        self.display.screenshot(os.path.join(OUT, "app-%s.png" % self.id().rsplit(".", 1)[-1]))
        self.assertEqual(self.documents, 2)
        checks = len(self.site.requests) - self.documents
        # A click in the middle of the button's painted pixels.
        x, y, w, h, _ = self.display.geometry(window)
        left, top = x + w // 2 - 150, y + h // 2 + 20
        out = self.display.run("import", "-window", "root", "-crop", "300x120+%d+%d" % (left, top),
                               "-depth", "8", "txt:-").stdout
        spots = [tuple(int(v) for v in line.split(":")[0].split(",")) for line in out.splitlines()
                 if "(%d,%d,%d" % RETRY_BUTTON in line]
        self.assertTrue(spots)
        bx = left + sum(p[0] for p in spots) // len(spots)
        by = top + sum(p[1] for p in spots) // len(spots)
        self.display.run("xdotool", "mousemove", str(bx), str(by), "click", "1")
        self.assertTrue(harness.wait_for(lambda: len(self.site.requests) - self.documents > checks, 10),
                        "a click on Retry sent nothing")

    def test_a_hanging_page_request_still_ends_on_the_failure_text_and_a_working_retry(self):
        def hang(handler):
            self.site.closing.wait(60)
        self.serve(hang)
        self.failure_shown_and_retry_works(*self.start())

    def test_a_dropped_connection_ends_on_the_loading_page_not_the_engines_error_page(self):
        def drop(handler):
            handler.close_connection = True
            handler.connection.shutdown(2)
        self.serve(drop)
        self.failure_shown_and_retry_works(*self.start())


DROP_PAGE = """<!doctype html><title>drops</title><body style='margin:0'>
<textarea id=t style='position:fixed;left:0;top:0;width:50%;height:100%;border:0'></textarea>
<div id=zone style='position:fixed;left:50%;top:0;width:50%;height:50%;background:#eee'></div>
<script>
  const report = (what) => fetch('/report?' + what);
  t.addEventListener('input', () => report('text=' + encodeURIComponent(t.value)));
  zone.addEventListener('dragover', (e) => e.preventDefault());
  zone.addEventListener('drop', (e) => {
    e.preventDefault();
    report('drop=' + encodeURIComponent([...e.dataTransfer.types].join(',')));
  });
  report('ready=' + encodeURIComponent(location.href));
</script></body>"""
DRAG_SOURCE = os.path.join(os.path.dirname(os.path.abspath(__file__)), "drag_source.py")


class Drops(AppTest):
    """Text and files dragged in from another program reach the page as in a
    browser tab; a file dropped where the page does not take it goes nowhere."""
    window_manager = False
    standin = False

    def setUp(self):
        super().setUp()
        cert = harness.ensure_certificate(CA)
        if cert is None:
            harness.unavailable("no key for the stand-in's certificate")
        self.site = harness.Site(*cert, DROP_PAGE, port=8443)
        self.addCleanup(self.site.close)

    def reports(self, key):
        prefix = "/report?" + key + "="
        return [urllib.parse.unquote(p[len(prefix):]) for p in self.site.requests if p.startswith(prefix)]

    def drag(self, kind, value, to):
        # The last drag's source keeps serving its data until the next drag,
        # however late the page asks for it.
        if getattr(self, "source", None):
            harness.stop(self.source)
            self.source.stdout.close()
        self.source = source = subprocess.Popen(["/usr/bin/python3", DRAG_SOURCE, kind, value], env=self.env,
                                  stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(harness.stop, source)
        self.assertEqual(source.stdout.readline().strip(), "ready")
        time.sleep(0.3)
        run = self.display.run
        run("xdotool", "mousemove", "100", "100", "mousedown", "1")
        # Small steps: the toolkit starts a drag only after the pointer has moved a little.
        for i in range(1, 21):
            run("xdotool", "mousemove", str(100 + (to[0] - 100) * i // 20), str(100 + (to[1] - 100) * i // 20))
            time.sleep(0.05)
        run("xdotool", "mousemove", str(to[0] + 1), str(to[1] + 1))
        time.sleep(0.3)
        run("xdotool", "mouseup", "1")

    def test_text_and_files_reach_the_page_and_a_stray_file_navigates_nowhere(self):
        app, window = self.start()
        self.assertTrue(harness.wait_for(lambda: self.reports("ready"), 20), "stderr: %s" % app.err)
        page = self.reports("ready")
        x, y, w, h, _ = self.display.geometry(window)
        dropped = os.path.join(self.profile.home, "dropped.txt")
        with open(dropped, "w") as f:
            f.write("a dropped file")
        uri = "file://" + urllib.parse.quote(dropped)
        self.drag("text", "dragged words", (x + w // 4, y + h // 2))
        self.assertTrue(harness.wait_for(lambda: "dragged words" in self.reports("text"), 10),
                        "the text field got no drop: %s" % self.site.requests)
        self.drag("uri", uri, (x + 3 * w // 4, y + h // 4))
        self.assertTrue(harness.wait_for(lambda: any("text/uri-list" in d for d in self.reports("drop")), 10),
                        "the page's drop zone got nothing: %s" % self.site.requests)
        # Below the drop zone nothing takes it: the window stays on the page.
        self.drag("uri", uri, (x + 3 * w // 4, y + 3 * h // 4))
        self.drag("text", "still here", (x + w // 4, y + h // 2))
        self.assertTrue(harness.wait_for(lambda: any("still here" in t for t in self.reports("text")), 10),
                        "the page is gone after a stray drop: %s" % self.site.requests)
        self.assertEqual(self.reports("ready"), page)


KEY_PAGE = """<!doctype html><title>keys</title><body>
<script>
  document.addEventListener('keydown', (e) => fetch('/report?key=' + e.key));
  if (!sessionStorage.getItem('fetched')) {
    sessionStorage.setItem('fetched', '1');
    setTimeout(() => { location.href = '/notes.txt'; }, 300);
  }
</script></body>"""


class SlowNotifications(AppTest):
    """A notification server that answers only after 3 s never holds up the window."""
    standin = False

    def test_a_key_press_reaches_the_page_while_the_notification_server_is_still_answering(self):
        cert = harness.ensure_certificate(CA)
        if cert is None:
            harness.unavailable("no key for the stand-in's certificate")
        files = {"/notes.txt": ("text/plain", "notes", [("Content-Disposition", "attachment; filename=notes.txt")])}
        self.site = harness.Site(*cert, KEY_PAGE, port=8443, files=files)
        self.addCleanup(self.site.close)
        server = harness.FakePeer("notifications", self.env, args=["--delay", "3"])
        self.addCleanup(server.close)
        app, window = self.start()
        # The finished download's notification is the first call the server gets.
        arrived = harness.wait_for(lambda: any(c.get("arrived") for c in server.calls), 30)
        self.assertTrue(arrived, "no notification was asked for; stderr: %s" % app.err)
        self.keys(window, "k")
        self.assertTrue(harness.wait_for(lambda: "/report?key=k" in self.site.requests, 2.5),
                        "the key press did not reach the page")
        self.assertEqual([c for c in server.calls if c.get("method")], [], "the server answered before the key")
        toast = harness.wait_for(lambda: [c for c in server.calls if c.get("method") == "Notify"], 15)
        self.assertTrue(toast, "stderr: %s" % app.err)
        self.assertEqual((toast[0]["summary"], toast[0]["body"]), ("Download complete", "notes.txt"))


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


class UnusableFolders(AppTest):
    window_manager = False
    landing = ""

    def test_window_and_tray_come_up_with_one_push_is_off_line_and_data_in_memory(self):
        # Both folders below a regular file: nothing can be made there.
        blocker = os.path.join(self.profile.home, "blocker")
        with open(blocker, "w") as f:
            f.write("x")
        env = self.profile.env
        self.profile.env = lambda base: dict(env(base), XDG_DATA_HOME=os.path.join(blocker, "share"),
                                             XDG_CACHE_HOME=os.path.join(blocker, "cache"))
        watcher = harness.FakePeer("watcher", self.profile.env(self.display.env))
        self.addCleanup(watcher.close)
        app, _ = self.start()
        self.assertTrue(harness.wait_for(
            lambda: any(c["method"] == "RegisterStatusNotifierItem" for c in watcher.calls), 10),
            "the tray item did not register; stderr: %s" % app.err)
        # The site still opens: the page asked the stand-in for its document.
        self.assertTrue(harness.wait_for(lambda: self.site.documents("/"), 20), "the site did not open")
        self.assertIsNone(app.proc.poll())
        self.assertEqual(len([l for l in app.err if l.startswith("push is off")]), 1, app.err)
        memory = [l for l in app.err if l.startswith("the web view keeps its data in memory only: ")]
        self.assertEqual(len(memory), 1, app.err)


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
