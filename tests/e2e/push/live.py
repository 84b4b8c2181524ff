"""The application against the stand-in of the product's servers, with a fake
notification server and file manager on the private session bus.

Shared by the push and download suites and the push benchmark. Every wait
is bounded; every process started here is ended here."""

import http.client
import json
import os
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
E2E = os.path.dirname(HERE)
sys.path.insert(0, E2E)
import harness  # noqa: E402

SOURCE = os.path.dirname(os.path.dirname(E2E))
STANDIN = os.path.join(SOURCE, "tests", "standin", "standin.py")
FAKES = os.path.join(E2E, "fakes", "fake_peers.py")
APP = os.environ.get("NORLA_E2E_NORLA", "")
CA = os.environ.get("NORLA_E2E_CA", "")
OUT = os.environ.get("NORLA_E2E_OUT", "/tmp")
SITE_PORT, API_PORT = 8443, 8444  # fixed by the development build
LIFETIME = 300  # seconds after which every helper process ends by itself


def missing():
    """Why the suite cannot run here, or None."""
    if not APP or not os.access(APP, os.X_OK):
        return "the application is not built"
    if not CA:
        return "the build trusts no stand-in certificate"
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        return "no private session bus (run under dbus-run-session)"
    for tool in ("Xvfb", "openbox", "xdotool", "gdbus"):
        if not any(os.access(os.path.join(d, tool), os.X_OK) for d in os.environ.get("PATH", "").split(":")):
            return tool + " is missing"
    if not (harness.port_free(SITE_PORT) and harness.port_free(API_PORT)):
        return "ports %d/%d are busy" % (SITE_PORT, API_PORT)
    return None




class Lines:
    """A child's standard output, one JSON object per line, with the arrival time of each."""

    def __init__(self, proc):
        self.items = []  # (monotonic time, object)
        self.cond = threading.Condition()
        self.thread = threading.Thread(target=self._read, args=(proc.stdout,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            now = time.monotonic()
            try:
                item = json.loads(line)
            except ValueError:
                continue
            with self.cond:
                self.items.append((now, item))
                self.cond.notify_all()

    def wait(self, predicate, timeout, start=0):
        """The first item at or after index `start` that satisfies the predicate: (index, time, item), or None."""
        deadline = time.monotonic() + timeout
        with self.cond:
            i = start
            while True:
                while i < len(self.items):
                    t, item = self.items[i]
                    if predicate(item):
                        return i, t, item
                    i += 1
                left = deadline - time.monotonic()
                if left <= 0:
                    return None
                self.cond.wait(left)

    def matching(self, predicate):
        with self.cond:
            return [item for _, item in self.items if predicate(item)]


class Standin:
    """standin.py on the development build's ports, with its certificate."""

    def __init__(self, root):
        self.dir = root
        self.log_path = os.path.join(root, "requests.log")
        ready = os.path.join(root, "ready.json")
        self.proc = subprocess.Popen(
            [sys.executable, STANDIN, "--cert-dir", os.path.dirname(CA), "--log", self.log_path,
             "--ready-file", ready, "--lifetime", str(LIFETIME)],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if not harness.wait_for(lambda: os.path.exists(ready) or self.proc.poll() is not None, 20) \
                or self.proc.poll() is not None:
            err = self.proc.stderr.read() if self.proc.poll() is not None else ""
            harness.stop(self.proc)
            raise RuntimeError("the stand-in did not start: " + err)
        self.context = ssl.create_default_context(cafile=CA)
        self.conns = {}

    def close(self):
        for conn in self.conns.values():
            conn.close()
        harness.stop(self.proc)
        self.proc.stderr.close()

    def call(self, method, path, value=None, site="api"):
        """One request on a kept-alive connection: (status, decoded JSON or None)."""
        body = None if value is None else json.dumps(value).encode()
        for attempt in range(2):
            conn = self.conns.get(site)
            if conn is None:
                conn = http.client.HTTPSConnection("127.0.0.1", SITE_PORT if site == "site" else API_PORT,
                                                   context=self.context, timeout=10)
                self.conns[site] = conn
            try:
                conn.request(method, path, body=body, headers={"Content-Type": "application/json"})
                resp = conn.getresponse()
                data = resp.read()
                break
            except (http.client.HTTPException, OSError):
                conn.close()
                del self.conns[site]
                if attempt:
                    raise
        try:
            return resp.status, json.loads(data) if data else None
        except ValueError:
            return resp.status, None

    # The request log, as standin.py writes it (credentials redacted).
    def log(self):
        try:
            with open(self.log_path, encoding="utf-8") as f:
                return [json.loads(line) for line in f if line.strip()]
        except FileNotFoundError:
            return []

    def gets(self, site="site"):
        return [e["path"] for e in self.log() if e["site"] == site and e["method"] == "GET"]

    # The push API's own record, headers unredacted: never print it.
    def push_requests(self, method=None, path=None):
        _, items = self.call("GET", "/__push/requests")
        return [r for r in items or [] if (method is None or r["method"] == method)
                and (path is None or r["path"] == path)]

    def send_push(self, frame, timeout=10):
        """Queues one "push" event for the open streams; waits until there is one."""
        data = frame if isinstance(frame, str) else json.dumps(frame, ensure_ascii=False)
        return harness.wait_for(
            lambda: self.call("POST", "/__push/send", {"event": "push", "data": data})[1]["streams"], timeout, 0.2)

    # The page driver (routes_e2e_driver.py).
    def arm_driver(self):
        self.call("POST", "/__e2e/control", {"armed": True}, site="site")

    def order(self, order, timeout=10):
        """Gives the driver page one order and waits until a page has taken it."""
        self.call("POST", "/__e2e/order", order, site="site")
        return harness.wait_for(lambda: self.driver_status()["pending"] == 0, timeout)

    def driver_status(self):
        return self.call("GET", "/__e2e/status", site="site")[1]

    def polls_since(self, since, page=None):
        return [p for t, p in self.driver_status()["polls"] if t >= since and (page is None or p == page)]

    def wait_page(self, page, timeout=30, since=0.0):
        """Waits for a driver page at `page` (path and query) to poll."""
        return harness.wait_for(lambda: self.polls_since(since, page), timeout, 0.2)

    def session_token(self):
        """The access token of the stand-in's last sign-in: never print it."""
        return self.call("GET", "/__e2e/session", site="site")[1].get("access_token")


def header(request, name):
    values = [v for k, v in request["headers"] if k.lower() == name.lower()]
    return values[0] if values else None


class LiveTest(unittest.TestCase):
    """Per test: a display with openbox, a private profile, the stand-in with
    its driver armed, the fake notification server and file manager, and the
    application, started by `start_app`."""

    def setUp(self):
        why = missing()
        if why:
            harness.unavailable(why)
        self.display = harness.Display(window_manager=True).__enter__()
        self.addCleanup(self.display.__exit__, None, None, None)
        self.profile = harness.Profile()
        self.addCleanup(self.profile.cleanup)
        self.data_dir = os.path.join(self.profile.home, ".local/share", "app.norla.desktop")
        os.makedirs(self.profile.config, exist_ok=True)
        self.standin = Standin(tempfile.mkdtemp(dir=self.profile.root))
        self.addCleanup(self.standin.close)
        self.standin.arm_driver()
        self.notifications = self.fake("notifications")
        self.files = self.fake("filemanager")

    def fake(self, kind):
        proc = subprocess.Popen([FAKES, kind, "--lifetime", str(LIFETIME)], env=self.display.env,
                                stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.addCleanup(lambda: (harness.stop(proc), proc.stdout.close()))
        lines = Lines(proc)
        if lines.wait(lambda item: "ready" in item, 10) is None:
            raise RuntimeError("the fake %s did not start" % kind)
        return lines

    def start_app(self, extra_env=None):
        """Starts the application; returns (app, window) once its driver page polls."""
        display = types.SimpleNamespace(env=dict(self.display.env, **(extra_env or {})))
        since = time.time()
        app = harness.App(display, self.profile, [APP])
        self.addCleanup(app.stop)
        window = self.display.find_window()
        self.assertIsNotNone(window, "no window titled Norla; stderr: %s" % app.err)
        self.assertTrue(self.standin.wait_page("/onboarding/signup", 30, since),
                        "the site's sign-up page never came up; stderr: %s" % app.err)
        return app, window

    def sign_in(self):
        since = time.time()
        self.standin.order({"login": True})
        self.assertTrue(harness.wait_for(lambda: self.standin.session_token(), 15), "the sign-in form was not posted")
        # The frame's answer sets the cookies; the page carries on.
        self.assertTrue(self.standin.wait_page("/onboarding/signup", 10, since))

    def active_window(self):
        return self.display.run("xdotool", "getactivewindow").stdout.strip()

    def bring_forward(self, window):
        self.display.run("xdotool", "windowactivate", "--sync", window)
        self.assertTrue(harness.wait_for(lambda: self.active_window() == window, 5), "the window is not in front")

    def close_window(self, window):
        """Closes the window as a person would (the window manager's close); the app hides it."""
        self.bring_forward(window)
        self.display.run("xdotool", "key", "--clearmodifiers", "alt+F4")
        self.assertTrue(harness.wait_for(lambda: not self.display.geometry(window)[4], 5), "the window did not close")

    def notify_calls(self):
        return self.notifications.matching(lambda item: item.get("method") == "Notify")

    def wait_notify(self, summary, timeout=10):
        found = self.notifications.wait(lambda item: item.get("method") == "Notify" and item["summary"] == summary,
                                        timeout)
        self.assertIsNotNone(found, "no notification %r; calls: %s" % (summary, self.notify_calls()))
        return found[2]

    def click_notification(self, nid):
        self.display.run("gdbus", "call", "--session", "--dest", "org.freedesktop.Notifications", "--object-path",
                         "/org/freedesktop/Notifications", "--method", "app.norla.test.Fake.InvokeAction",
                         str(nid), "default")

    def screenshot(self, name):
        self.display.screenshot(os.path.join(OUT, name))


def main():
    """Runs the named test classes of the calling module (all without names);
    a suite that cannot run here fails, or is skipped with NORLA_TESTS_ALLOW_SKIP=1."""
    why = missing()
    if why:
        harness.exit_unavailable(why)
    module = sys.modules["__main__"]
    names = sys.argv[1:]
    loader = unittest.TestLoader()
    suite = unittest.TestSuite(loader.loadTestsFromName(n, module) for n in names) if names \
        else loader.loadTestsFromModule(module)
    result = unittest.TextTestRunner(verbosity=2).run(suite)
    sys.exit(harness.exit_code(result))
