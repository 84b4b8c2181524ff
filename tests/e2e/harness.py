"""The real application under Xvfb: displays, private folders, the app
process, a loopback https site, X queries and screenshots.

Every wait is bounded and every process started here is ended here.

A missing precondition (a tool, the built program, a free port) fails the
test; only NORLA_TESTS_ALLOW_SKIP=1 in the environment turns it into a skip,
so a run cannot pass without having run anything."""

import http.server
import json
import os
import random
import re
import shutil
import signal
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import unittest
import urllib.parse

SKIP = 77
ALLOW_SKIP = os.environ.get("NORLA_TESTS_ALLOW_SKIP") == "1"


class Skip(unittest.SkipTest):
    """A test's precondition is missing and skips are allowed."""


class Missing(AssertionError):
    """A test's precondition is missing: a failure unless skips are allowed."""


def unavailable(why):
    """Ends the running test for a missing precondition: a failure, or a skip
    with NORLA_TESTS_ALLOW_SKIP=1."""
    if ALLOW_SKIP:
        raise Skip(why)
    raise Missing("missing precondition: %s (NORLA_TESTS_ALLOW_SKIP=1 skips instead)" % why)


def exit_unavailable(why):
    """Ends a suite that cannot run here: exit 1, or 77 (skipped) with NORLA_TESTS_ALLOW_SKIP=1."""
    if ALLOW_SKIP:
        print("skipped: " + why)
        sys.exit(SKIP)
    print("missing precondition: %s (NORLA_TESTS_ALLOW_SKIP=1 skips instead)" % why, file=sys.stderr)
    sys.exit(1)


def missing_tools(*tools):
    """The first of `tools` that is not on PATH, or None."""
    return next((t for t in tools if shutil.which(t) is None), None)


def check_suite(app=None, tools=("Xvfb", "xdotool")):
    """Ends the suite (see exit_unavailable) unless `app` is an executable
    and every tool is on PATH."""
    if app is not None and not (app and os.access(app, os.X_OK)):
        exit_unavailable("the application is not built (%r)" % app)
    tool = missing_tools(*tools)
    if tool:
        exit_unavailable(tool + " is not installed")


def exit_code(result):
    """A suite's exit code: 1 on any failure, when no test ran, and on any
    skip unless skips are allowed; 77 when every test was skipped; else 0."""
    if not result.wasSuccessful():
        return 1
    if result.testsRun == 0:
        print("no test ran", file=sys.stderr)
        return 1
    if result.skipped and not ALLOW_SKIP:
        for test, why in result.skipped:
            print("skipped without NORLA_TESTS_ALLOW_SKIP=1: %s: %s" % (test.id(), why), file=sys.stderr)
        return 1
    if result.skipped and len(result.skipped) == result.testsRun:
        return SKIP
    return 0


def main(app=None, tools=("Xvfb", "xdotool")):
    """Runs the test classes named on the command line (all without names)
    of the calling module, after check_suite; exits with exit_code."""
    check_suite(app, tools)
    result = unittest.main(module="__main__", exit=False).result
    sys.exit(exit_code(result))


def wait_for(predicate, timeout, interval=0.1):
    """The predicate's first true value, or None after `timeout` seconds."""
    deadline = time.monotonic() + timeout
    while True:
        value = predicate()
        if value:
            return value
        if time.monotonic() >= deadline:
            return None
        time.sleep(interval)


def stop(proc, grace=5):
    if proc is None or proc.poll() is not None:
        return
    proc.terminate()
    try:
        proc.wait(grace)
    except subprocess.TimeoutExpired:
        proc.kill()
        proc.wait(grace)


class Display:
    """An Xvfb server of its own, optionally with openbox as window manager."""

    def __init__(self, window_manager=False):
        self.window_manager = window_manager
        self.xvfb = self.wm = None
        self.env = None

    def __enter__(self):
        # A display number of our own, taken through Xvfb's lock file in /tmp,
        # which every network namespace shares: servers of other namespaces
        # never share it (their sockets would not collide, so -displayfd
        # would hand every namespace the same number). A held number makes
        # Xvfb give up; then the next one is tried.
        for number in random.sample(range(100, 2000), 20):
            if os.path.exists("/tmp/.X%d-lock" % number):
                continue
            self.xvfb = subprocess.Popen(["Xvfb", ":%d" % number, "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                                         stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_for(lambda: "gone" if self.xvfb.poll() is not None else self._ready(number), 15) is True:
                break
            stop(self.xvfb)
        else:
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":%d" % number)
        if self.window_manager:
            with tempfile.TemporaryFile("w+") as log:
                self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL, stderr=log)
                # A window manager announces itself on the root window once it manages windows.
                if not wait_for(lambda: self.wm.poll() is not None or "window id #" in self.run(
                        "xprop", "-root", "_NET_SUPPORTING_WM_CHECK", timeout=5).stdout, 30) \
                        or self.wm.poll() is not None:
                    self.__exit__()
                    log.seek(0)
                    raise RuntimeError("openbox did not start: " + log.read()[-500:])
        return self

    def _ready(self, number):
        """Our Xvfb holds the display's lock and answers a client."""
        try:
            with open("/tmp/.X%d-lock" % number) as f:
                if int(f.read().strip() or 0) != self.xvfb.pid:
                    return None
        except (OSError, ValueError):
            return None
        env = dict(os.environ, DISPLAY=":%d" % number)
        try:
            return subprocess.run(["xprop", "-root", "-len", "0"], env=env, capture_output=True,
                                  timeout=5).returncode == 0
        except subprocess.TimeoutExpired:
            return None

    def __exit__(self, *exc):
        stop(self.wm)
        stop(self.xvfb)

    def run(self, *args, timeout=10, attempts=3):
        """Runs an X client on this display. One that blocks (xdotool waiting
        on a busy X server) is ended after `timeout` seconds and run again,
        `attempts` times in all; then the result has return code -9 and no
        output, so a caller's wait goes on polling instead of raising."""
        for _ in range(attempts):
            try:
                return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=timeout)
            except subprocess.TimeoutExpired:
                pass
        return subprocess.CompletedProcess(list(args), -9, "", "%s blocked %d times" % (args[0], attempts))

    def find_window(self, name="Norla", timeout=30, visible=True):
        def search():
            args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", f"^{name}$"]
            out = self.run(*args).stdout.split()
            return out[0] if out else None
        return wait_for(search, timeout)

    def geometry(self, window, timeout=20):
        """(x, y, width, height, viewable) of a client window, asked again
        until xwininfo answers (it may block on a loaded server)."""
        labels = ("Absolute upper-left X", "Absolute upper-left Y", "Width", "Height")
        def ask():
            out = self.run("xwininfo", "-id", window).stdout
            found = [re.search(label + r":\s+(-?\d+)", out) for label in labels]
            if not all(found):
                return None
            return tuple(int(m.group(1)) for m in found) + ("IsViewable" in out,)
        got = wait_for(ask, timeout, 0.2)
        if got is None:
            raise RuntimeError("xwininfo gave no geometry for window %s in %d s" % (window, timeout))
        return got

    def pixel(self, x, y):
        out = self.run("import", "-window", "root", "-crop", f"1x1+{x}+{y}", "-depth", "8", "txt:-").stdout
        m = re.search(r"\((\d+),(\d+),(\d+)", out.splitlines()[-1] if out else "")
        return tuple(int(v) for v in m.groups()) if m else None

    def screenshot(self, path):
        os.makedirs(os.path.dirname(path), exist_ok=True)
        self.run("import", "-window", "root", path, timeout=20)


class Profile:
    """A private HOME with its own XDG folders."""

    def __init__(self):
        self.root = tempfile.mkdtemp(prefix="norla-e2e-")
        self.home = os.path.join(self.root, "home")
        self.runtime = os.path.join(self.root, "runtime")
        self.tmp = os.path.join(self.root, "tmp")
        for d in (self.home, self.runtime, self.tmp):
            os.makedirs(d, mode=0o700)
        self.config = os.path.join(self.home, ".config")
        self.state_file = os.path.join(self.config, "app.norla.desktop", ".window-state.json")

    def env(self, base):
        return dict(base, HOME=self.home, XDG_DATA_HOME=os.path.join(self.home, ".local/share"),
                    XDG_CONFIG_HOME=self.config, XDG_CACHE_HOME=os.path.join(self.home, ".cache"),
                    XDG_RUNTIME_DIR=self.runtime, TMPDIR=self.tmp, NO_AT_BRIDGE="1")

    def cleanup(self):
        shutil.rmtree(self.root, ignore_errors=True)


class App:
    """One run of the application."""

    def __init__(self, display, profile, command):
        # A process group of its own, so that stop() also ends the web
        # engine's helper processes, which hold the output pipes open.
        self.proc = subprocess.Popen(command, env=profile.env(display.env), cwd=profile.home,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True,
                                     start_new_session=True)
        self.out = []
        self.err = []
        self._readers = [threading.Thread(target=self._read, args=(self.proc.stdout, self.out), daemon=True),
                         threading.Thread(target=self._read, args=(self.proc.stderr, self.err), daemon=True)]
        for r in self._readers:
            r.start()

    @staticmethod
    def _read(stream, lines):
        for line in stream:
            lines.append(line.rstrip("\n"))

    def terminate(self, timeout=15):
        """Asks for a clean exit (the shell treats SIGTERM as one); the exit code."""
        if self.proc.poll() is None:
            self.proc.send_signal(signal.SIGTERM)
        try:
            return self.proc.wait(timeout)
        except subprocess.TimeoutExpired:
            self.stop()
            return None

    def stop(self):
        stop(self.proc)
        try:
            os.killpg(self.proc.pid, signal.SIGKILL)
        except (ProcessLookupError, PermissionError):
            pass
        for r in self._readers:
            r.join(5)
        # Closing a stream that a reader still blocks on would wait for it forever.
        if not any(r.is_alive() for r in self._readers):
            self.proc.stdout.close()
            self.proc.stderr.close()


def ensure_certificate(ca_file):
    """The certificate the build trusts and its key; made (self-signed for
    127.0.0.1) when missing. None when the certificate exists without a key."""
    key_file = os.path.join(os.path.dirname(ca_file), "key.pem")
    if os.path.exists(ca_file) and os.path.exists(key_file):
        return ca_file, key_file
    if os.path.exists(ca_file):
        return None
    os.makedirs(os.path.dirname(ca_file), exist_ok=True)
    subprocess.run(["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
                    "-nodes", "-days", "30", "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1",
                    "-keyout", key_file, "-out", ca_file], check=True, capture_output=True, timeout=30)
    return ca_file, key_file


class Site:
    """A tiny https site on 127.0.0.1: every path answers with one page,
    except those in `files` (path -> (content type, body, extra headers)).
    `take(handler)` may answer a request itself (true when it did)."""

    def __init__(self, cert, key, body, port=0, first_delay=0.0, files=None, take=None):
        site = self
        self.requests = []
        self.closing = threading.Event()

        class Handler(http.server.BaseHTTPRequestHandler):
            def do_GET(self):
                site.requests.append(self.path)
                if len(site.requests) == 1 and first_delay:
                    time.sleep(first_delay)
                if take is not None and take(self):
                    return
                kind, data, extra = (files or {}).get(self.path, ("text/html; charset=utf-8", body, []))
                data = data.encode()
                self.send_response(200)
                for name, value in extra:
                    self.send_header(name, value)
                self.send_header("Content-Type", kind)
                self.send_header("Content-Length", str(len(data)))
                self.end_headers()
                self.wfile.write(data)

            def log_message(self, *args):
                pass

        self.server = http.server.ThreadingHTTPServer(("127.0.0.1", port), Handler)
        context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        context.load_cert_chain(cert, key)
        self.server.socket = context.wrap_socket(self.server.socket, server_side=True)
        self.port = self.server.server_address[1]
        self.url = f"https://127.0.0.1:{self.port}/"
        self.thread = threading.Thread(target=self.server.serve_forever, daemon=True)
        self.thread.start()

    def close(self):
        self.closing.set()
        self.server.shutdown()
        self.server.server_close()


def port_free(port):
    """Nobody listens on the port (connections of a closed server may linger)."""
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
        try:
            s.bind(("127.0.0.1", port))
            return True
        except OSError:
            return False


def read_json(path):
    with open(path, encoding="utf-8") as f:
        return json.load(f)


STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "standin", "standin.py")
FAKE_PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fakes", "fake_peers.py")


class Standin:
    """tests/standin/standin.py on its own ports (8443 site, 8444 API), its
    certificate in `cert_dir`, its request log read back as records."""

    def __init__(self, cert_dir, env=None, lifetime=120):
        if not (port_free(8443) and port_free(8444)):
            unavailable("port 8443 or 8444 is in use")
        self.root = tempfile.mkdtemp(prefix="norla-standin-")
        self.log_path = os.path.join(self.root, "requests.log")
        ready = os.path.join(self.root, "ready.json")
        self.proc = subprocess.Popen(
            ["python3", STANDIN, "--cert-dir", cert_dir, "--log", self.log_path, "--ready-file", ready,
             "--lifetime", str(lifetime)],
            env=dict(os.environ, **(env or {})), stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        if not wait_for(lambda: os.path.exists(ready) or self.proc.poll() is not None, 20) \
                or self.proc.poll() is not None:
            err = self.proc.stderr.read() if self.proc.poll() is not None else ""
            self.close()
            raise RuntimeError("the stand-in did not start: " + err)

    def log(self):
        entries = []
        try:
            with open(self.log_path, encoding="utf-8") as f:
                for line in f:
                    if line.endswith("\n"):
                        entries.append(json.loads(line))
        except FileNotFoundError:
            pass
        return entries

    def documents(self, path="/"):
        """GET requests of the site for `path` that load a document (not fetches)."""
        return [e for e in self.log() if e["site"] == "site" and e["method"] == "GET" and e["path"] == path
                and "text/html" in dict(e["headers"]).get("Accept", "")]

    def reports(self, kind=None):
        """What the e2e pages reported: dicts with load, kind and data."""
        out = []
        for e in self.log():
            if e["site"] != "site" or not e["path"].startswith("/__report?"):
                continue
            q = urllib.parse.parse_qs(e["path"].split("?", 1)[1])
            r = {"load": q["load"][0], "kind": q["kind"][0], "data": json.loads(q["data"][0])}
            if kind is None or r["kind"] == kind:
                out.append(r)
        return out

    def close(self):
        stop(self.proc)
        if self.proc.stderr:
            self.proc.stderr.close()
        shutil.rmtree(self.root, ignore_errors=True)


class FakePeer:
    """One of fakes/fake_peers.py on the session bus; its calls as records."""

    def __init__(self, kind, env, lifetime=120, args=()):
        self.calls = []
        self.proc = subprocess.Popen([FAKE_PEERS, kind, "--lifetime", str(lifetime)] + list(args), env=env,
                                     stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        self.ready = threading.Event()
        self.reader = threading.Thread(target=self._read, daemon=True)
        self.reader.start()
        if not self.ready.wait(10):
            self.close()
            raise RuntimeError("the fake %s did not start" % kind)

    def _read(self):
        for line in self.proc.stdout:
            record = json.loads(line)
            if "ready" in record:
                self.ready.set()
            else:
                self.calls.append(record)

    def close(self):
        stop(self.proc)
        self.reader.join(5)
        self.proc.stdout.close()


def gdbus_call(env, dest, path, method, *args, timeout=10):
    """A method call on the session bus; the completed process."""
    return subprocess.run(["gdbus", "call", "--session", "--dest", dest, "--object-path", path, "--method", method,
                           "--timeout", str(timeout), "--"] + [str(a) for a in args],
                          env=env, capture_output=True, text=True, timeout=timeout + 5)
