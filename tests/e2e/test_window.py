"""The main window on a real X server: size, title, minimum size, the
loading page giving way to the site, a second start, the window state."""

import json
import os
import shutil
import subprocess
import sys
import time
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

# The real program, its site fixed at 127.0.0.1:8443. PageRequests drives the
# shell's demo program, which takes the site's URL as its argument.
APP = os.environ.get("NORLA_E2E_NORLA", "")
DEMO = os.environ.get("NORLA_E2E_DEMO", "")
CA = os.environ.get("NORLA_E2E_CA", "")
OUT = os.environ.get("NORLA_E2E_OUT", "/tmp")

LOADING = (252, 252, 250)
SITE_COLOUR = (32, 80, 160)
SITE_PAGE = "<!doctype html><title>site</title><body style='margin:0;background:rgb(32,80,160)'>site</body>"


class WindowTest(unittest.TestCase):
    window_manager = False

    def setUp(self):
        if not APP or not os.access(APP, os.X_OK):
            harness.unavailable("the application is not built")
        self.display = harness.Display(self.window_manager).__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.profile = harness.Profile()
        self.addCleanup(self.profile.cleanup)

    def start(self, argv=None):
        app = harness.App(self.display, self.profile, argv or [APP])
        self.addCleanup(app.stop)
        window = self.display.find_window()
        self.assertIsNotNone(window, "no window titled Norla; stderr: %s" % app.err)
        return app, window

    def start_demo(self, site_url):
        return self.start(argv=[DEMO, site_url])

    def wait_geometry(self, window, want, timeout=5):
        return harness.wait_for(lambda: want(self.display.geometry(window)), timeout)


class FirstStart(WindowTest):
    def test_loading_page_then_site_in_a_centred_1280_by_820_window(self):
        cert = harness.ensure_certificate(CA) if CA else None
        if cert is None:
            harness.unavailable("no certificate with its key for the loopback site")
        port = 8443  # the program's built-in site
        if not harness.port_free(port):
            harness.unavailable("port 8443 is in use")
        # The site's first answer (the loading page's reachability check) is
        # slow, so the loading page can be seen first.
        site = harness.Site(*cert, SITE_PAGE, port=port, first_delay=1.5)
        self.addCleanup(site.close)
        app, window = self.start()
        x, y, w, h, _ = self.display.geometry(window)
        # The menu bar sits above the 1280 x 820 web view.
        self.assertEqual(w, 1280)
        self.assertGreater(h, 820)
        self.assertLess(h, 820 + 60)
        self.assertEqual((x, y), ((1920 - w) // 2, (1080 - h) // 2))
        probe = (x + 40, y + h - 40)
        self.assertTrue(harness.wait_for(lambda: self.display.pixel(*probe) == LOADING, 10),
                        "the loading page's background never showed")
        self.display.screenshot(os.path.join(OUT, "first-start-loading.png"))
        self.assertTrue(harness.wait_for(lambda: self.display.pixel(*probe) == SITE_COLOUR, 20),
                        "the site never replaced the loading page; stderr: %s" % app.err)
        self.display.screenshot(os.path.join(OUT, "first-start-site.png"))
        self.assertGreaterEqual(len(site.requests), 2)  # the check, then the navigation


class PageRequests(WindowTest):
    """What a page asks for reaches the window's handlers (the demo prints them)."""

    def setUp(self):
        super().setUp()
        if not os.access(DEMO, os.X_OK):
            harness.unavailable("the shell's demo program is not built")
        cert = harness.ensure_certificate(CA) if CA else None
        if cert is None:
            harness.unavailable("no certificate with its key for the loopback site")
        self.cert = cert

    def click(self, window, y):
        # Below the menu bar, in the middle of a 100px band.
        self.display.run("xdotool", "mousemove", "--window", window, "100", str(60 + y), "click", "1")

    def test_every_new_window_request_reaches_the_handler_once(self):
        # Links and window.open calls of a person and of the page itself; the
        # about: window is allowed and opens last, since it covers the others.
        # (Not port 9 or another port the fetch standard bars: WebKit refuses
        # navigations to those before it asks any policy.)
        page = """<!doctype html><body style='margin:0'>
          <a target=_blank href='https://other.invalid/tab' style='display:block;height:100px'>tab</a>
          <a target=named href='https://other.invalid/named' style='display:block;height:100px'>named</a>
          <div onclick="window.open('https://other.invalid/clicked')" style='height:100px'>open</div>
          <a target=_blank href='about:blank' style='display:block;height:100px'>blank</a>
          <script>if (location.pathname === '/') window.open('https://other.invalid/by-script');</script></body>"""
        site = harness.Site(*self.cert, page)
        self.addCleanup(site.close)
        app, window = self.start_demo(site.url)
        self.assertTrue(harness.wait_for(lambda: "new-window https://other.invalid/by-script" in app.out, 20),
                        "out %s; stderr %s" % (app.out, app.err))
        want = ["new-window https://other.invalid/by-script"]
        for y, url in ((0, "https://other.invalid/tab"), (100, "https://other.invalid/named"),
                       (200, "https://other.invalid/clicked"), (300, "about:blank")):
            self.click(window, y + 50)
            want.append("new-window " + url)
            self.assertTrue(harness.wait_for(lambda: want[-1] in app.out, 10), "out %s" % app.out)
        time.sleep(0.5)  # a second report would come by now
        self.assertEqual([line for line in app.out if line.startswith("new-window")], want)
        # The allowed about: request opened the page's own window.
        self.assertTrue(harness.wait_for(
            lambda: len(self.display.run("xdotool", "search", "--onlyvisible", "--pid", str(app.proc.pid), "--name",
                                         "").stdout.split()) >= 2, 10))

    def test_other_schemes_and_downloads_reach_the_handlers(self):
        page = """<!doctype html><body style='margin:0'><a id=t href='/report.txt' style='display:block;height:200px'>t</a><script>
          if (location.pathname === '/') setTimeout(() => { location.href = 'norla-print:now'; }, 200);</script></body>"""
        files = {"/report.txt": ("text/plain", "hello", [("Content-Disposition", "attachment; filename=report.txt")])}
        site = harness.Site(*self.cert, page, files=files)
        self.addCleanup(site.close)
        app, window = self.start_demo(site.url)
        harness.wait_for(lambda: "navigation norla-print:now" in app.out, 20)
        # A person's click starts the download.
        self.click(window, 100)
        downloads = os.path.join(self.profile.home, "Downloads")
        want = ["navigation norla-print:now", "download requested " + os.path.join(downloads, "report.txt"),
                "download finished ok"]
        harness.wait_for(lambda: all(w in app.out for w in want), 20)
        for w in want:
            self.assertEqual(app.out.count(w), 1, "%r in %s; stderr %s" % (w, app.out, app.err))
        with open(os.path.join(downloads, "report.txt")) as f:
            self.assertEqual(f.read(), "hello")


class MinimumSize(WindowTest):
    window_manager = True  # size hints are the window manager's to enforce

    def test_the_web_view_cannot_shrink_below_800_by_560_but_can_grow(self):
        _, window = self.start()
        bar = self.display.geometry(window)[3] - 820  # the menu bar above the web view
        self.display.run("xdotool", "windowsize", window, "400", "300")
        # The window manager holds the window at its minimum size; it never gets smaller.
        self.assertTrue(self.wait_geometry(window, lambda g: g[2:4] == (800, 560 + bar)),
                        str(self.display.geometry(window)))
        self.display.run("xdotool", "windowsize", window, "1500", "950")
        self.assertTrue(self.wait_geometry(window, lambda g: g[2:4] == (1500, 950)))


class SecondStart(WindowTest):
    window_manager = True

    def test_second_start_exits_0_and_brings_the_window_back(self):
        app, window = self.start()
        self.display.run("xdotool", "windowminimize", window)
        self.assertTrue(self.wait_geometry(window, lambda g: not g[4]), "the window did not minimize")
        env = self.profile.env(self.display.env)
        started = time.monotonic()
        second = subprocess.run([APP, "--some-argument"], env=env, cwd=self.profile.home,
                                capture_output=True, text=True, timeout=15)
        self.assertEqual(second.returncode, 0, second.stderr)
        self.assertLess(time.monotonic() - started, 5)
        self.assertTrue(self.wait_geometry(window, lambda g: g[4]), "the window was not brought back")
        self.display.screenshot(os.path.join(OUT, "second-start.png"))
        # Still one window and one running instance.
        out = self.display.run("xdotool", "search", "--onlyvisible", "--name", "^Norla$").stdout.split()
        self.assertEqual(len(out), 1)
        self.assertIsNone(app.proc.poll())

    def test_a_killed_instance_does_not_block_the_next_start(self):
        app, _ = self.start()
        app.proc.kill()
        app.proc.wait(5)
        self.start()


class WindowState(WindowTest):
    def test_size_and_position_come_back_after_a_restart(self):
        app, window = self.start()
        self.display.run("xdotool", "windowmove", window, "100", "80")
        self.display.run("xdotool", "windowsize", window, "1000", "700")
        self.assertTrue(self.wait_geometry(window, lambda g: g[:4] == (100, 80, 1000, 700)))
        time.sleep(0.3)
        self.assertEqual(app.terminate(), 0)
        saved = harness.read_json(self.profile.state_file)
        self.assertIn("main", saved)
        _, window = self.start()
        self.assertTrue(self.wait_geometry(window, lambda g: g[:4] == (100, 80, 1000, 700)),
                        "restored %s from %s" % (self.display.geometry(window), saved))

    def test_a_position_off_every_monitor_is_brought_onto_the_primary_one(self):
        os.makedirs(os.path.dirname(self.profile.state_file), exist_ok=True)
        with open(self.profile.state_file, "w") as f:
            json.dump({"main": {"x": 5000, "y": 4000, "width": 900, "height": 600}}, f)
        _, window = self.start()
        self.assertTrue(self.wait_geometry(window, lambda g: g[:4] == ((1920 - 900) // 2, (1080 - 600) // 2, 900, 600)),
                        str(self.display.geometry(window)))

    def test_a_corrupt_state_file_means_defaults_and_is_replaced(self):
        os.makedirs(os.path.dirname(self.profile.state_file), exist_ok=True)
        for garbage in ("{not json", '{"main": {"width": "wide", "x": null}}'):
            with self.subTest(garbage=garbage):
                with open(self.profile.state_file, "w") as f:
                    f.write(garbage)
                app, window = self.start()
                x, y, w, h, _ = self.display.geometry(window)
                self.assertEqual((x, w), (320, 1280))
                self.assertEqual(y, (1080 - h) // 2)
                self.assertGreater(h, 820)
                self.assertEqual(app.terminate(), 0)
                self.assertEqual(harness.read_json(self.profile.state_file)["main"]["width"], 1280)


class Fullscreen(WindowTest):
    window_manager = True

    def test_a_window_restored_fullscreen_leaves_it_with_f11_and_keeps_its_normal_size(self):
        os.makedirs(os.path.dirname(self.profile.state_file), exist_ok=True)
        with open(self.profile.state_file, "w") as f:
            json.dump({"main": {"x": 100, "y": 80, "width": 1000, "height": 700, "fullscreen": True}}, f)
        app, window = self.start()
        self.assertTrue(self.wait_geometry(window, lambda g: g[2:4] == (1920, 1080)),
                        "not restored fullscreen: %s" % (self.display.geometry(window),))
        self.display.run("xdotool", "windowactivate", "--sync", window)
        self.display.run("xdotool", "key", "--clearmodifiers", "F11")
        self.assertTrue(self.wait_geometry(window, lambda g: g[2:4] == (1000, 700)),
                        "F11 did not leave fullscreen: %s" % (self.display.geometry(window),))
        self.display.run("xdotool", "key", "--clearmodifiers", "F11")
        self.assertTrue(self.wait_geometry(window, lambda g: g[2:4] == (1920, 1080)), "F11 did not enter fullscreen")
        time.sleep(0.3)
        self.assertEqual(app.terminate(), 0)
        saved = harness.read_json(self.profile.state_file)["main"]
        self.assertEqual((saved["width"], saved["height"], saved["fullscreen"]), (1000, 700, True), saved)


class StartUp(WindowTest):
    def test_leftovers_of_earlier_runs_go_and_the_window_is_named_for_its_desktop_entry(self):
        config = os.path.dirname(self.profile.state_file)
        data = os.path.join(self.profile.home, ".local/share/app.norla.desktop")
        for d in (config, data):
            os.makedirs(d, mode=0o700)
        gone = [os.path.join(config, ".window-state.json.tmp-4242"), os.path.join(data, ".push-token.Ab12cd"),
                os.path.join(self.profile.tmp, "norla-update-Qw3rty")]
        kept = [os.path.join(config, ".window-state.json.bak"), os.path.join(data, ".push-token.Ab12"),
                os.path.join(self.profile.tmp, "norla-update-toolong")]
        os.makedirs(gone[2])
        for path in gone[:2] + kept + [os.path.join(gone[2], "package")]:
            with open(path, "w") as f:
                f.write("x")
        _, window = self.start()
        harness.wait_for(lambda: not any(os.path.exists(p) for p in gone), 5)
        self.assertEqual([p for p in gone if os.path.exists(p)], [])
        self.assertEqual([p for p in kept if not os.path.exists(p)], [])
        # The instance name is the program name, which Wayland takes as the
        # app id: the desktop entry's id. The class is the entry's StartupWMClass.
        wm_class = self.display.run("xprop", "-id", window, "WM_CLASS").stdout
        self.assertIn('"app.norla.desktop", "Norla"', wm_class)

    def test_a_second_start_hands_its_activation_token_to_the_running_window(self):
        app, window = self.start()
        env = {k: v for k, v in self.profile.env(self.display.env).items()
               if k not in ("XDG_ACTIVATION_TOKEN", "DESKTOP_STARTUP_ID")}
        env["DESKTOP_STARTUP_ID"] = "e2e-launcher-7_TIME4242"
        second = subprocess.run([APP], env=env, cwd=self.profile.home, capture_output=True, text=True, timeout=15)
        self.assertEqual(second.returncode, 0, second.stderr)
        # The token's time becomes the window's user time, by which the window
        # manager lets the present that follows take the focus.
        got = harness.wait_for(lambda: "= 4242" in self.display.run(
            "xprop", "-id", window, "_NET_WM_USER_TIME").stdout, 5)
        self.assertTrue(got, "the running window did not take the token; stderr: %s" % app.err)


if __name__ == "__main__":
    harness.main(app=APP, tools=("Xvfb", "xdotool", "xwininfo", "openbox", "import", "openssl"))
