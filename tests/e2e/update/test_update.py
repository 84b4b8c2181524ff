"""The application, installed into a temporary prefix, updates itself from
the stand-in's update host: a newer signed package replaces the installed
executable and the restart question appears; "Restart now" runs the new
program, "Later" keeps the old one; a bad signature changes nothing.

    test_update.py RestartNow | Later | BadSignature

Every wait is bounded; every process started here is ended here."""

import base64
import hashlib
import json
import os
import shutil
import socket
import ssl
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
from urllib.parse import urlsplit

sys.path.insert(0, os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
from harness import exit_unavailable, port_free, stop, wait_for  # noqa: E402

BUILD = os.environ.get("NORLA_E2E_BUILD", "")
OUT = os.environ.get("NORLA_E2E_OUT", tempfile.gettempdir())
NEW_VERSION = "0.7.0"
PACKAGE = b"#!/bin/sh\necho \"norla " + NEW_VERSION.encode() + b" started\"\n"


def skip(why):
    """A missing precondition: the run fails (or is skipped with NORLA_TESTS_ALLOW_SKIP=1)."""
    exit_unavailable(why)








def sha(path):
    with open(path, "rb") as f:
        return hashlib.sha256(f.read()).hexdigest()


class Lines:
    """A stream read into lines on a thread of its own."""

    def __init__(self, stream):
        self.lines = []
        self.thread = threading.Thread(target=self._read, args=(stream,), daemon=True)
        self.thread.start()

    def _read(self, stream):
        for line in stream:
            self.lines.append(line.rstrip("\n"))


class World:
    """Xvfb with openbox, a private home, the stand-in and an installed Norla."""

    def __init__(self):
        self.procs = []
        self.root = tempfile.mkdtemp(prefix="norla-update-e2e-")
        self.prefix = os.path.join(self.root, "prefix")
        self.exe = os.path.join(self.prefix, "bin", "norla")

    def start(self):
        if not os.access(os.path.join(BUILD, "norla"), os.X_OK):
            skip("the application is not built")
        key = os.path.join(BUILD, "update-key", "minisign.key")
        if not os.path.exists(key):
            skip("no development update key in the build tree")
        for tool in ("Xvfb", "openbox", "xdotool", "minisign", "import"):
            if shutil.which(tool) is None:
                skip(f"{tool} is not installed")
        site, api = urlsplit(os.environ["NORLA_E2E_SITE_URL"]), urlsplit(os.environ["NORLA_E2E_UPDATE_URL"])
        self.api_port = api.port
        if not (port_free(site.port) and port_free(api.port)):
            skip(f"the stand-in's ports {site.port} and {api.port} are taken")

        subprocess.run(["cmake", "--install", BUILD, "--prefix", self.prefix], check=True, capture_output=True)
        self.env = self._display()
        self.log = os.path.join(self.root, "requests.log")
        ready = os.path.join(self.root, "ready.json")
        cert_dir = os.path.dirname(os.environ["NORLA_E2E_CA"])
        self.procs.append(subprocess.Popen(
            [sys.executable, os.environ["NORLA_E2E_STANDIN"], "--cert-dir", cert_dir, "--site-port", str(site.port),
             "--api-port", str(api.port), "--log", self.log, "--ready-file", ready, "--lifetime", "110"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL))
        if not wait_for(lambda: os.path.exists(ready), 15):
            raise RuntimeError("the stand-in did not start")
        self.tls = ssl.create_default_context(cafile=os.environ["NORLA_E2E_CA"])
        return self

    def _display(self):
        for n in range(200, 300):
            if os.path.exists(f"/tmp/.X{n}-lock") or os.path.exists(f"/tmp/.X11-unix/X{n}"):
                continue
            xvfb = subprocess.Popen(["Xvfb", f":{n}", "-screen", "0", "1280x900x24", "-nolisten", "tcp"],
                                    stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
            if wait_for(lambda: os.path.exists(f"/tmp/.X11-unix/X{n}") or xvfb.poll() is not None, 10) \
                    and xvfb.poll() is None:
                self.procs.append(xvfb)
                home = os.path.join(self.root, "home")
                runtime = os.path.join(self.root, "runtime")
                os.makedirs(home, mode=0o700)
                os.makedirs(runtime, mode=0o700)
                env = dict(os.environ, DISPLAY=f":{n}", HOME=home, XDG_RUNTIME_DIR=runtime, NO_AT_BRIDGE="1",
                           XDG_DATA_HOME=os.path.join(home, ".local/share"),
                           XDG_CONFIG_HOME=os.path.join(home, ".config"), XDG_CACHE_HOME=os.path.join(home, ".cache"))
                self.procs.append(subprocess.Popen(["openbox"], env=env, stdout=subprocess.DEVNULL,
                                                   stderr=subprocess.DEVNULL))
                time.sleep(0.5)
                return env
            stop(xvfb)
        raise RuntimeError("no free X display")

    def publish(self, package, signature_text):
        body = json.dumps({"version": NEW_VERSION, "package": base64.b64encode(package).decode(),
                           "signature": base64.b64encode(signature_text).decode()}).encode()
        request = urllib.request.Request(f"https://127.0.0.1:{self.api_port}/__updates/publish", body, method="POST")
        urllib.request.urlopen(request, context=self.tls, timeout=10).read()

    def sign(self, data):
        path = os.path.join(self.root, "norla-" + NEW_VERSION)
        with open(path, "wb") as f:
            f.write(data)
        subprocess.run(["minisign", "-S", "-s", os.path.join(BUILD, "update-key", "minisign.key"), "-m", path,
                        "-t", f"norla {NEW_VERSION}"], check=True, capture_output=True, stdin=subprocess.DEVNULL)
        with open(path + ".minisig", "rb") as f:
            return f.read()

    def run_app(self):
        self.app = subprocess.Popen([self.exe], env=self.env, cwd=self.env["HOME"], stdout=subprocess.PIPE,
                                    stderr=subprocess.PIPE, text=True)
        self.procs.append(self.app)
        self.out, self.err = Lines(self.app.stdout), Lines(self.app.stderr)

    def x(self, *args):
        return subprocess.run(list(args), env=self.env, capture_output=True, text=True, timeout=10)

    def find_window(self, name, timeout):
        def search():
            found = self.x("xdotool", "search", "--onlyvisible", "--name", f"^{name}$").stdout.split()
            return found[0] if found else None
        return wait_for(search, timeout)

    def press(self, window, key):
        self.x("xdotool", "windowactivate", "--sync", window)
        self.x("xdotool", "windowfocus", "--sync", window)
        self.x("xdotool", "key", key)

    def screenshot(self, name):
        os.makedirs(OUT, exist_ok=True)
        self.x("import", "-window", "root", os.path.join(OUT, name + ".png"))

    def manifest_requests(self):
        with open(self.log) as f:
            return sum(1 for line in f if json.loads(line)["path"].endswith("/latest.json"))

    def close(self):
        for proc in reversed(self.procs):
            stop(proc)
        shutil.rmtree(self.root, ignore_errors=True)


def installed_and_asked(world):
    """Waits for the question; checks that the package is in place by then."""
    dialog = world.find_window("Update ready", 45)
    world.screenshot("update-question")
    assert dialog, f"no restart question; stderr: {world.err.lines}; manifest requests: {world.manifest_requests()}"
    with open(world.exe, "rb") as f:
        assert f.read() == PACKAGE, "the package is not installed"
    assert os.stat(world.exe).st_mode & 0o777 == 0o755
    assert os.listdir(os.path.dirname(world.exe)) == ["norla"], os.listdir(os.path.dirname(world.exe))
    text = world.x("xdotool", "getwindowname", dialog).stdout.strip()
    assert text == "Update ready", text
    return dialog


def restart_now(world):
    world.publish(PACKAGE, world.sign(PACKAGE))
    world.run_app()
    dialog = installed_and_asked(world)
    world.press(dialog, "Return")  # "Restart now" is the default button
    assert wait_for(lambda: world.app.poll() is not None, 30) is not None, "the application did not restart"
    world.out.thread.join(5)
    assert f"norla {NEW_VERSION} started" in world.out.lines, f"the new program did not run: {world.out.lines}"
    assert world.app.returncode == 0, world.app.returncode


def later(world):
    world.publish(PACKAGE, world.sign(PACKAGE))
    world.run_app()
    dialog = installed_and_asked(world)
    world.press(dialog, "Escape")  # as "Later": the answer is no
    assert wait_for(lambda: world.find_window("Update ready", 0) is None, 10), "the question stayed"
    time.sleep(2)
    assert world.app.poll() is None, "the application ended"
    assert world.find_window("Norla", 5), "the main window is gone"
    assert not any("started" in line for line in world.out.lines), world.out.lines
    assert world.manifest_requests() == 1, world.manifest_requests()
    assert not [line for line in world.err.lines if line.startswith("update check failed")], world.err.lines


def bad_signature(world):
    before = sha(world.exe)
    signature = world.sign(PACKAGE)
    world.publish(PACKAGE + b"# tampered\n", signature)
    world.run_app()
    failed = lambda: [line for line in world.err.lines if line.startswith("update check failed: ")]
    assert wait_for(failed, 45), \
        f"no failure line; stderr: {world.err.lines}; manifest requests: {world.manifest_requests()}"
    time.sleep(2)
    world.screenshot("update-bad-signature")
    assert len(failed()) == 1, failed()
    assert "signature" in failed()[0], failed()
    assert sha(world.exe) == before, "the installed executable changed"
    assert os.listdir(os.path.dirname(world.exe)) == ["norla"], os.listdir(os.path.dirname(world.exe))
    assert world.find_window("Update ready", 0) is None, "a question was asked"
    assert world.app.poll() is None, "the application ended"


CASES = {"RestartNow": restart_now, "Later": later, "BadSignature": bad_signature}


def main():
    if len(sys.argv) != 2 or sys.argv[1] not in CASES:
        print(__doc__, file=sys.stderr)
        return 2
    world = World()
    try:
        world.start()
        CASES[sys.argv[1]](world)
    except AssertionError as e:
        print(f"FAILED: {e}", file=sys.stderr)
        return 1
    finally:
        world.close()
    print("passed")
    return 0


if __name__ == "__main__":
    sys.exit(main())
