"""Start-to-loading-page time under Xvfb: from starting the program until
the loading page has painted something (its text or logo) in the middle of
the window. Prints each run and the median of five, and the memory the
program and its web processes hold once the page has painted.

    python3 bench/startup/startup.py PROGRAM [ARG...]
"""

import os
import statistics
import subprocess
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e"))
import harness  # noqa: E402

RUNS = 5


def painted(display):
    # The page's middle holds both the light background (the window is up)
    # and something clearly darker (the page has painted).
    out = display.run("import", "-window", "root", "-crop", "400x300+760+390", "-colorspace", "gray",
                      "-format", "%[fx:minima] %[fx:maxima]", "info:").stdout.split()
    try:
        low, high = float(out[0]), float(out[1])
    except (ValueError, IndexError):
        return False
    return high > 0.95 and low < 0.8


def resident_kib(pid):
    try:
        with open(f"/proc/{pid}/status") as f:
            for line in f:
                if line.startswith("VmRSS:"):
                    return int(line.split()[1])
    except OSError:
        pass
    return 0


def family(pid):
    """The process and every process below it (WebKit's web and network processes)."""
    children = {}
    for entry in os.listdir("/proc"):
        if entry.isdigit():
            try:
                with open(f"/proc/{entry}/stat") as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
                children.setdefault(parent, []).append(int(entry))
            except (OSError, ValueError, IndexError):
                pass
    out, todo = [], [pid]
    while todo:
        p = todo.pop()
        out.append(p)
        todo.extend(children.get(p, []))
    return out


def main():
    command = [os.path.abspath(sys.argv[1])] + sys.argv[2:] if len(sys.argv) > 1 else []
    if not command:
        print(__doc__)
        return 2
    times = []
    memory = []
    with harness.Display() as display:
        for _ in range(RUNS):
            profile = harness.Profile()
            started = time.monotonic()
            app = harness.App(display, profile, command)
            try:
                if harness.wait_for(lambda: painted(display), 30, interval=0.02) is None:
                    print("the loading page did not paint; stderr:", app.err)
                    return 1
                times.append(time.monotonic() - started)
                own = resident_kib(app.proc.pid)
                total = sum(resident_kib(p) for p in family(app.proc.pid))
                memory.append((own, total))
                print("run %d: %.0f ms, resident %d MiB (with web processes %d MiB)"
                      % (len(times), times[-1] * 1000, own // 1024, total // 1024))
            finally:
                app.stop()
                profile.cleanup()
    print("start to loading page, median of %d: %.0f ms" % (RUNS, statistics.median(times) * 1000))
    print("resident memory at the loading page, median: %d MiB (with web processes %d MiB)"
          % (statistics.median(m[0] for m in memory) // 1024, statistics.median(m[1] for m in memory) // 1024))
    return 0


if __name__ == "__main__":
    sys.exit(main())
