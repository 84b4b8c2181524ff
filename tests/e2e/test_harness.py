"""The e2e machinery itself: `isolated` gives a test loopback ports and a
session bus of its own, whatever the machine's are; a suite whose
precondition is missing fails, and is skipped only when asked to.

    test_harness.py Isolation | Preconditions
"""

import os
import shutil
import socket
import subprocess
import sys
import tempfile
import threading
import time
import types
import unittest

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import harness  # noqa: E402

E2E = os.path.dirname(os.path.abspath(__file__))
ISOLATED = os.path.join(E2E, "isolated")

# Run inside the inner namespace: every port is free, nothing answers on the
# outer one's listener, and the session bus is another.
PROBE = """
import os, socket, sys
held, outer_bus = int(sys.argv[1]), sys.argv[2]
with socket.socket() as s:
    s.settimeout(2)
    assert s.connect_ex(("127.0.0.1", held)) != 0, "the outer listener answers"
for port in (held, 8443, 8444):
    with socket.socket() as s:
        s.bind(("127.0.0.1", port))
        s.listen()
assert os.environ["DBUS_SESSION_BUS_ADDRESS"] not in ("", outer_bus), "the outer session bus"
print("isolated")
"""


def without(tools):
    """A PATH holding every program of this one except `tools`."""
    farm = tempfile.mkdtemp(prefix="norla-path-")
    for d in os.environ.get("PATH", "").split(os.pathsep):
        try:
            names = os.listdir(d)
        except OSError:
            continue
        for name in names:
            path = os.path.join(d, name)
            link = os.path.join(farm, name)
            if name in tools or os.path.lexists(link) or not os.access(path, os.X_OK) or os.path.isdir(path):
                continue
            os.symlink(path, link)
    return farm


class Isolation(unittest.TestCase):
    def test_ports_held_outside_are_free_inside_and_the_bus_is_private(self):
        with socket.socket() as held:
            held.bind(("127.0.0.1", 0))
            held.listen()
            # The stand-in's ports are held here too, when they are free here.
            extra = []
            for port in (8443, 8444):
                s = socket.socket()
                try:
                    s.bind(("127.0.0.1", port))
                    s.listen()
                    extra.append(s)
                except OSError:
                    s.close()
            try:
                done = subprocess.run([ISOLATED, sys.executable, "-c", PROBE, str(held.getsockname()[1]),
                                       os.environ.get("DBUS_SESSION_BUS_ADDRESS", "")],
                                      capture_output=True, text=True, timeout=60)
            finally:
                for s in extra:
                    s.close()
        self.assertEqual((done.returncode, done.stdout.strip()), (0, "isolated"), done.stderr)


class Waits(unittest.TestCase):
    def test_an_x_client_that_blocks_is_run_again(self):
        # Blocks on its first run only, as xdotool does on a loaded server.
        root = tempfile.mkdtemp(prefix="norla-blocking-")
        self.addCleanup(shutil.rmtree, root, True)
        tool = os.path.join(root, "blocking")
        with open(tool, "w") as f:
            f.write("#!/bin/sh\nif [ ! -e %s/ran ]; then touch %s/ran; exec sleep 30; fi\necho answered\n" % (root, root))
        os.chmod(tool, 0o755)
        display = harness.Display()
        display.env = dict(os.environ)
        done = display.run(tool, timeout=2)
        self.assertEqual((done.returncode, done.stdout.strip()), (0, "answered"))
        blocked = display.run("sleep", "30", timeout=0.5, attempts=2)
        self.assertEqual((blocked.returncode, blocked.stdout), (-9, ""))

    def test_stopping_the_app_ends_helpers_that_hold_its_output(self):
        # The app leaves a helper behind that keeps the output pipes open,
        # as the web engine's processes may.
        profile = harness.Profile()
        self.addCleanup(profile.cleanup)
        pid_file = os.path.join(profile.root, "helper.pid")
        app = harness.App(types.SimpleNamespace(env=dict(os.environ)), profile,
                          ["sh", "-c", "sleep 300 & echo $! > %s; echo started" % pid_file])
        self.assertTrue(harness.wait_for(lambda: "started" in app.out, 10))
        stopper = threading.Thread(target=app.stop, daemon=True)
        stopper.start()
        stopper.join(20)
        self.assertFalse(stopper.is_alive(), "stop() hangs on the helper's pipes")
        with open(pid_file) as f:
            helper = int(f.read())
        gone = harness.wait_for(lambda: not os.path.exists("/proc/%d" % helper) or
                                open("/proc/%d/stat" % helper).read().split()[2] == "Z", 5)
        self.assertTrue(gone, "the helper outlived the app")


def suites():
    build = os.environ.get("NORLA_E2E_BUILD", "")
    py = sys.executable
    return [
        ("window", [py, os.path.join(E2E, "test_window.py"), "FirstStart"]),
        ("app", [py, os.path.join(E2E, "test_app.py"), "Menu"]),
        ("push", [py, os.path.join(E2E, "push", "test_push.py"), "Registration"]),
        ("downloads", [py, os.path.join(E2E, "downloads", "test_downloads.py"), "Downloads"]),
        ("bridge", [py, os.path.join(E2E, "bridge", "test_bridge.py")]),
        ("update", [py, os.path.join(E2E, "update", "test_update.py"), "Later"]) if build else None,
    ]


class Preconditions(unittest.TestCase):
    def run_without(self, tools, command, allow_skip):
        path = without(tools)
        self.addCleanup(shutil.rmtree, path, True)
        env = dict(os.environ, PATH=path)
        env.pop("NORLA_TESTS_ALLOW_SKIP", None)
        if allow_skip:
            env["NORLA_TESTS_ALLOW_SKIP"] = "1"
        return subprocess.run(command, env=env, capture_output=True, text=True, timeout=60)

    def test_a_suite_without_xvfb_fails_and_skips_only_when_asked(self):
        for name, command in filter(None, suites()):
            with self.subTest(name):
                failed = self.run_without({"Xvfb"}, command, allow_skip=False)
                self.assertEqual(failed.returncode, 1, failed.stdout + failed.stderr)
                self.assertIn("Xvfb", failed.stdout + failed.stderr)
                skipped = self.run_without({"Xvfb"}, command, allow_skip=True)
                self.assertEqual(skipped.returncode, harness.SKIP, skipped.stdout + skipped.stderr)

    def test_without_a_namespace_the_runner_fails_and_skips_only_when_asked(self):
        for allow_skip, want in ((False, 1), (True, harness.SKIP)):
            with self.subTest(allow_skip=allow_skip):
                done = self.run_without({"unshare"}, ["sh", ISOLATED, "true"], allow_skip)
                self.assertEqual(done.returncode, want, done.stderr)
                self.assertIn("unshare", done.stderr)

    def test_a_skipped_test_fails_the_suite_unless_skips_are_allowed(self):
        class Skipping(unittest.TestCase):
            def test_it(self):
                harness.unavailable("a tool")

        for allow, want in ((False, 1), (True, harness.SKIP)):
            with self.subTest(allow_skip=allow):
                saved = harness.ALLOW_SKIP
                harness.ALLOW_SKIP = allow
                try:
                    result = unittest.TestResult()
                    unittest.defaultTestLoader.loadTestsFromTestCase(Skipping).run(result)
                    code = harness.exit_code(result)
                finally:
                    harness.ALLOW_SKIP = saved
                self.assertEqual(code, want)

    def test_a_suite_that_runs_no_test_fails(self):
        self.assertEqual(harness.exit_code(unittest.TestResult()), 1)


if __name__ == "__main__":
    harness.main(tools=())
