"""The real application under Xvfb: displays, private folders, the app
process, a loopback https site, X queries and screenshots.

Every wait is bounded and every process started here is ended here."""

import http.server
import json
import os
import re
import select
import shutil
import signal
import socket
import ssl
import subprocess
import tempfile
import threading
import time
import urllib.parse

SKIP = 77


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
        # Xvfb picks a free display itself and tells us which, so tests
        # running side by side never race for one.
        read_end, write_end = os.pipe()
        try:
            self.xvfb = subprocess.Popen(
                ["Xvfb", "-displayfd", str(write_end), "-screen", "0", "1920x1080x24", "-nolisten", "tcp"],
                pass_fds=(write_end,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            os.close(write_end)
            write_end = -1
            number = b""
            deadline = time.monotonic() + 10
            while not number.endswith(b"\n") and time.monotonic() < deadline:
                ready, _, _ = select.select([read_end], [], [], max(0.0, deadline - time.monotonic()))
                chunk = os.read(read_end, 16) if ready else b""
                if not chunk:
                    break
                number += chunk
        finally:
            os.close(read_end)
            if write_end >= 0:
                os.close(write_end)
        if not number.strip().isdigit() or self.xvfb.poll() is not None:
            stop(self.xvfb)
            raise RuntimeError("Xvfb did not start")
        self.env = dict(os.environ, DISPLAY=":" + number.strip().decode())
        if self.window_manager:
            self.wm = subprocess.Popen(["openbox"], env=self.env, stdout=subprocess.DEVNULL,
                                       stderr=subprocess.DEVNULL)
            time.sleep(0.5)
        return self

    def __exit__(self, *exc):
        stop(self.wm)
        stop(self.xvfb)

    def run(self, *args, timeout=10):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=timeout)

    def find_window(self, name="Norla", timeout=30, visible=True):
        def search():
            args = ["xdotool", "search"] + (["--onlyvisible"] if visible else []) + ["--name", f"^{name}$"]
            out = self.run(*args).stdout.split()
            return out[0] if out else None
        return wait_for(search, timeout)

    def geometry(self, window):
        """(x, y, width, height, viewable) of a client window."""
        out = self.run("xwininfo", "-id", window).stdout
        def field(label):
            return int(re.search(label + r":\s+(-?\d+)", out).group(1))
        viewable = "IsViewable" in out
        return (field("Absolute upper-left X"), field("Absolute upper-left Y"), field("Width"), field("Height"),
                viewable)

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
        self.proc = subprocess.Popen(command, env=profile.env(display.env), cwd=profile.home,
                                     stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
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
        for r in self._readers:
            r.join(5)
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


class Skip(Exception):
    """A test's precondition is missing on this machine."""


STANDIN = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "standin", "standin.py")
FAKE_PEERS = os.path.join(os.path.dirname(os.path.abspath(__file__)), "fakes", "fake_peers.py")


class Standin:
    """tests/standin/standin.py on its own ports (8443 site, 8444 API), its
    certificate in `cert_dir`, its request log read back as records."""

    def __init__(self, cert_dir, env=None, lifetime=120):
        if not (port_free(8443) and port_free(8444)):
            raise Skip("port 8443 or 8444 is in use")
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
