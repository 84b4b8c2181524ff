"""Norla beside a bare WebKitGTK window (bench/sidebyside/bare.cpp) on one
display, in interleaved rounds, against the stand-in (its site root serving
the bench's own pages, tests/standin/routes_bench.py):

- start → site loaded: the page's load event (its own navigation timing, on
  the same clock) and start → painted (the window reached its final picture);
- start → failure shown with the site refusing connections (no stand-in):
  the window reached its final picture (Norla's "Can't reach", the engine's
  error page for bare);
- PSS/RSS/USS of the whole process tree, 3 s after the load;
- idle CPU and wake-ups (voluntary context switches) per second by process
  and thread, over a quiet span that starts at least `--settle` s after the
  load and, for Norla, once its push stream is open;
- push: the stand-in writing a "push" event → Notify reaching the fake
  notification server, for Norla and a reference client on the same stream;
- find: each keystroke of "needle" in the find bar on a generated 1 MB page
  (~17 000 matches) → the counter's final picture and the page's.

Run it through bench/sidebyside/run, which builds both programs and gives
the bench a private network and session bus. It prints; it never fails.
"""
import argparse
import json
import os
import statistics
import subprocess
import sys
import tempfile
import time
import traceback

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(os.path.dirname(HERE))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e"))
sys.path.insert(0, os.path.join(SOURCE, "tests", "e2e", "push"))
sys.path.insert(0, HERE)
import harness  # noqa: E402
import screen  # noqa: E402

SITE = "https://127.0.0.1:8443/"
LIFETIME = 3600  # every helper ends by itself after this


def log(*args):
    print(*args, file=sys.stderr, flush=True)


def tree(pid):
    """The process and all below it (WebKit's web and network processes, their sandbox)."""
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


def read(path):
    try:
        with open(path) as f:
            return f.read()
    except OSError:
        return ""


def memory(pid):
    """Summed over the tree, in KiB: Pss, Rss, Uss (private pages)."""
    total = {"pss": 0, "rss": 0, "uss": 0}
    for p in tree(pid):
        fields = {}
        for line in read(f"/proc/{p}/smaps_rollup").splitlines():
            parts = line.split()
            if len(parts) >= 2 and parts[1].isdigit():
                fields[parts[0].rstrip(":")] = int(parts[1])
        total["pss"] += fields.get("Pss", 0)
        total["rss"] += fields.get("Rss", 0)
        total["uss"] += fields.get("Private_Clean", 0) + fields.get("Private_Dirty", 0)
    return total


# Where an idle thread waits, by x86-64 system call number.
SYSCALLS = {0: "read", 7: "poll", 23: "select", 35: "nanosleep", 202: "futex", 230: "clock_nanosleep",
            232: "epoll_wait", 270: "pselect6", 271: "ppoll", 281: "epoll_pwait", 441: "epoll_pwait2"}


def threads(pid):
    """{(pid, tid): (process name, thread label, voluntary switches, involuntary, CPU ns)}; a thread's
    label is its name (or "main") and the call it waits in, since our own threads carry no names."""
    out = {}
    for p in tree(pid):
        process = read(f"/proc/{p}/comm").strip()
        try:
            tids = os.listdir(f"/proc/{p}/task")
        except OSError:
            continue
        for t in tids:
            base = f"/proc/{p}/task/{t}"
            status = dict(line.split(":", 1) for line in read(base + "/status").splitlines() if ":" in line)
            try:
                ns = int(read(base + "/schedstat").split()[0])
                call = read(base + "/syscall").split()
                waits = SYSCALLS.get(int(call[0]), "syscall " + call[0]) if call and call[0].isdigit() else "running"
                name = "main" if int(t) == p else read(base + "/comm").strip()
                out[(p, int(t))] = (process, f"{name} in {waits}", int(status["voluntary_ctxt_switches"]),
                                    int(status["nonvoluntary_ctxt_switches"]), ns)
            except (IndexError, KeyError, ValueError):
                pass
    return out


def idle(pid, seconds):
    """Wake-ups and CPU per second over `seconds`, in all and by process and thread name."""
    before = threads(pid)
    time.sleep(seconds)
    after = threads(pid)
    by_thread, by_process = {}, {}
    wakeups = cpu = 0.0
    for key, (process, name, vol, invol, ticks) in after.items():
        was = before.get(key, (process, name, 0, 0, 0))
        w = (vol - was[2]) / seconds
        c = (ticks - was[4]) / 1e6 / seconds  # ms of CPU per second
        wakeups += w
        cpu += c
        label = f"{process}/{name}"
        by_thread[label] = tuple(a + b for a, b in zip(by_thread.get(label, (0, 0)), (w, c)))
        by_process[process] = tuple(a + b for a, b in zip(by_process.get(process, (0, 0)), (w, c)))
    return {"wakeups": wakeups, "cpu": cpu, "threads": by_thread, "processes": by_process}


class Bench:
    def __init__(self, args):
        self.args = args
        self.figures = {}   # name -> {"norla": [...], "bare": [...], "reference": [...]}
        self.idle = {"norla": [], "bare": []}
        self.display = harness.Display(window_manager=True).__enter__()
        self.screen = screen.Screen(self.display.env["DISPLAY"])
        self.notifications = None
        self.standin = None

    def add(self, figure, who, value):
        if value is not None:
            log("  %s, %s: %.1f" % (who, figure, value))
            self.figures.setdefault(figure, {}).setdefault(who, []).append(value)

    def command(self, who):
        if who == "norla":
            return [self.args.norla]
        return [self.args.bare, SITE, self.args.ca]

    def title(self, who):
        return "Norla" if who == "norla" else "bare"

    def window_boxes(self):
        # Both windows open centred at 1280 × 820 on the 1920 × 1080 screen.
        # Small boxes where pages put their text (the top left, the top band,
        # the middle), so that sampling leaves the X server mostly free.
        return [(340, 150, 420, 200), (320, 130, 1280, 60), (660, 380, 600, 320)]

    def watch_window(self, until, timeout):
        """(time of the final picture, time of the first change) of the window, or Nones."""
        seen = self.screen.watch(self.window_boxes(), until, quiet=self.args.quiet, timeout=timeout,
                                 interval=self.args.interval)
        settled = [s for s, _ in seen if s is not None]
        changed = [c for _, c in seen if c is not None]
        return (max(settled) if settled else None), (min(changed) if changed else None)

    def start(self, who):
        profile = harness.Profile()
        # A steady caret, so that a picture can settle while an input has the focus.
        os.makedirs(os.path.join(profile.config, "gtk-3.0"))
        with open(os.path.join(profile.config, "gtk-3.0", "settings.ini"), "w") as f:
            f.write("[Settings]\ngtk-cursor-blink=false\n")
        started = time.time()
        app = harness.App(self.display, profile, self.command(who))
        return app, profile, started

    def stop(self, app, profile):
        app.stop()
        profile.cleanup()

    # Start-up with the site refusing: no stand-in listens.
    def failure_run(self, who):
        app, profile, started = self.start(who)
        try:
            settled, shown = self.watch_window(lambda: True, 20)
            self.add("start → failure shown (ms)", who, None if settled is None else (settled - started) * 1000)
        finally:
            self.stop(app, profile)

    def reports(self):
        return self.standin.call("GET", "/__bench/reports", site="site")[1] or []

    def wait_loaded(self, seen, timeout=30):
        found = harness.wait_for(lambda: self.reports()[seen:], timeout, 0.05)
        return found[0] if found else None

    # Start-up against the stand-in, then memory, idle and (Norla) push.
    def long_run(self, who):
        seen = len(self.reports())
        app, profile, started = self.start(who)
        try:
            report = {}
            settled, shown = self.watch_window(lambda: report.update(self.wait_loaded(seen, 0) or {}) or bool(report), 30)
            if not report:
                log(f"{who}: the site never loaded; stderr: {app.err[-5:]}")
                return
            loaded = (report["origin"] + report["loadEventEnd"]) / 1000
            self.add("start → site loaded (ms)", who, (loaded - started) * 1000)
            self.add("start → site painted (ms)", who, None if settled is None else (settled - started) * 1000)
            self.add("start → window shown (ms)", who, None if shown is None else (shown - started) * 1000)
            self.add("start → navigation to site (ms)", who, (report["origin"] / 1000 - started) * 1000)
            self.add("site navigation → response end (ms)", who, report["responseEnd"])
            time.sleep(max(0.0, loaded + 3 - time.time()))
            m = memory(app.proc.pid)
            for k in ("pss", "rss", "uss"):
                self.add(f"tree {k.upper()} after load + 3 s (MiB)", who, m[k] / 1024)
            if who == "norla":
                stream = harness.wait_for(lambda: self.standin.push_requests(
                    "GET", "/api/push/v1/desktop/stream"), 60, 0.5)
                if not stream:
                    log("norla: the push stream never opened; stderr: %s" % app.err[-5:])
            time.sleep(max(0.0, loaded + self.args.settle - time.time()))
            quiet = idle(app.proc.pid, self.args.idle)
            self.idle[who].append(quiet)
            self.add("idle wake-ups (/s)", who, quiet["wakeups"])
            self.add("idle CPU (ms/s)", who, quiet["cpu"])
            ui = quiet["processes"].get(os.path.basename(self.command(who)[0])[:15], (0, 0))
            self.add("idle wake-ups, UI process (/s)", who, ui[0])
            if who == "norla" and self.args.events:
                self.push()
        finally:
            self.stop(app, profile)

    def push(self):
        token = self.standin.session_token() or "bench"
        ref = subprocess.Popen(["/usr/bin/python3", os.path.join(HERE, "reference_client.py"), "127.0.0.1", "8444",
                                self.args.ca, token, str(LIFETIME)], env=self.display.env,
                               stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
        try:
            out = import_live().Lines(ref)
            if out.wait(lambda item: "ready" in item or "error" in item, 10) is None:
                log("push: the reference client did not connect")
                return
            for n in range(self.args.warm_up + self.args.events):
                title = f"bench {time.time_ns()}"
                seen = len(self.notifications.items)
                sent = time.monotonic()
                status, answer = self.standin.call("POST", "/__push/send", {"event": "push", "data": json.dumps(
                    {"title": title, "body": "latency", "campaign_id": "bench"})})
                if status != 200 or not answer["streams"]:
                    log("push: no stream is open")
                    return
                got = {}
                for _ in range(2):
                    found = self.notifications.wait(lambda item: item.get("summary") == title and (
                        ("ref" if item.get("app_name") == "reference" else "norla") not in got), 5, seen)
                    if found is None:
                        break
                    got["ref" if found[2].get("app_name") == "reference" else "norla"] = found[1] - sent
                if n >= self.args.warm_up:
                    for who, key in (("norla", "norla"), ("reference", "ref")):
                        self.add("push sent → Notify (ms)", who, got[key] * 1000 if key in got else None)
                time.sleep(0.05)
        finally:
            harness.stop(ref)
            ref.stdout.close()

    def find_run(self):
        self.standin.call("POST", "/__bench/root", {"page": "find"}, site="site")
        seen = len(self.reports())
        app, profile, started = self.start("norla")
        try:
            if not self.wait_loaded(seen, 60):
                log("find: the page never loaded")
                return
            window = self.display.find_window("Norla")
            self.display.run("xdotool", "windowactivate", "--sync", window)
            x, y, w, h, _ = self.display.geometry(window)
            client = (x, y, w, h)
            self.screen.watch([client], lambda: True, quiet=1.0, timeout=10)
            before = self.screen.pixels(client)
            plain = self.screen.digest(client)
            self.display.run("xdotool", "key", "--clearmodifiers", "ctrl+f")
            self.screen.watch([client], lambda: self.screen.digest(client) != plain, quiet=1.0, timeout=30)
            bar = self.screen.changed_box(client, before, self.screen.pixels(client))
            if bar is None:
                self.display.screenshot(os.path.join(tempfile.gettempdir(), "norla-bench-find.png"))
                log("find: the find bar did not open (window %s at %s); screenshot in %s" % (
                    window, client, os.path.join(tempfile.gettempdir(), "norla-bench-find.png")))
                return
            # The whole bar: the typed letter and the counter are painted in the
            # same frame (the count may not change from one letter to the next).
            inset = 8
            bar_box = (bar[0] + inset, bar[1] + inset, bar[2] - 2 * inset, bar[3] - 2 * inset)
            log("find: the bar is at %s" % (bar,))
            below = bar[1] + bar[3] + 24
            page_box = (x + 20, below, 600, 240)
            for ch in "needle":
                shown = self.screen.digest(bar_box)
                sent = time.time()
                self.screen.key(ch)
                # A long search freezes the picture: wait for the bar to change before calling it final.
                (count, _), (painted, _) = self.screen.watch(
                    [bar_box, page_box], lambda: self.screen.digest(bar_box) != shown,
                    quiet=self.args.quiet, timeout=30, interval=self.args.interval)
                self.add("find keystroke → count shown (ms)", "norla", None if count is None else (count - sent) * 1000)
                self.add("find keystroke → painted (ms)", "norla", None if painted is None else (painted - sent) * 1000)
        finally:
            self.stop(app, profile)
            self.standin.call("POST", "/__bench/root", {"page": "plain"}, site="site")

    def round(self, n):
        order = ["norla", "bare"] if n % 2 == 0 else ["bare", "norla"]
        if "failure" in self.args.parts:
            for who in order:
                self.failure_run(who)
        os.environ["NORLA_BENCH_SITE"] = "1"
        self.standin = import_live().Standin(tempfile.mkdtemp(prefix="norla-bench-"))
        self.notifications = self.fake_notifications()
        try:
            for who in order if "long" in self.args.parts else []:
                self.long_run(who)
            if "find" in self.args.parts:
                self.find_run()
        finally:
            self.standin.close()
            self.standin = None
            harness.stop(self.notify_proc)
            self.notify_proc.stdout.close()

    def fake_notifications(self):
        self.notify_proc = subprocess.Popen([harness.FAKE_PEERS, "notifications", "--lifetime", str(LIFETIME)],
                                            env=self.display.env, stdout=subprocess.PIPE,
                                            stderr=subprocess.DEVNULL, text=True)
        lines = import_live().Lines(self.notify_proc)
        lines.wait(lambda item: "ready" in item, 10)
        return lines

    def close(self):
        self.display.__exit__(None, None, None)


def import_live():
    import live  # noqa: E402  (reads the CA from the environment when imported)
    return live


def spread(values):
    if not values:
        return "—"
    return "%.1f (%.1f–%.1f)" % (statistics.median(values), min(values), max(values))


def p99(values):
    s = sorted(values)
    return s[min(len(s) - 1, int(round(0.99 * (len(s) - 1))))]


def report(bench, args):
    print()
    print("Norla beside bare WebKitGTK: %d rounds, idle %d s from %d s after load; load %s"
          % (args.rounds, args.idle, args.settle, read("/proc/loadavg").split()[:3]))
    print("%-42s %-22s %-22s %s" % ("figure (median, min–max)", "Norla", "bare", "Norla / bare"))
    for name, values in bench.figures.items():
        if name.startswith("push") or name.startswith("find"):
            continue
        n, b = values.get("norla", []), values.get("bare", [])
        ratio = "%.2f" % (statistics.median(n) / statistics.median(b)) if n and b and statistics.median(b) else "—"
        print("%-42s %-22s %-22s %s" % (name, spread(n), spread(b), ratio))
    push = bench.figures.get("push sent → Notify (ms)", {})
    n, r = push.get("norla", []), push.get("reference", [])
    if n or r:
        print("%-42s %-22s %-22s %s" % ("push sent → Notify (ms)", "Norla", "reference client", "Norla / ref"))
        print("%-42s %-22s %-22s %s" % ("  median (min–max)", spread(n), spread(r),
                                        "%.2f" % (statistics.median(n) / statistics.median(r)) if n and r else "—"))
        print("%-42s %-22s %-22s %s" % ("  p99, events", "%.1f, %d" % (p99(n), len(n)) if n else "—",
                                        "%.1f, %d" % (p99(r), len(r)) if r else "—",
                                        "%.2f" % (p99(n) / p99(r)) if n and r else "—"))
    for name in ("find keystroke → count shown (ms)", "find keystroke → painted (ms)"):
        values = bench.figures.get(name, {}).get("norla", [])
        if values:
            print("%-42s %-22s (per keystroke of \"needle\", %d keystrokes; slowest %.1f)"
                  % (name, spread(values), len(values), max(values)))
    for who in ("norla", "bare"):
        runs = bench.idle[who]
        if not runs:
            continue
        print("idle by process and thread, %s (median wake-ups/s, CPU ms/s over %d runs):" % (who, len(runs)))
        names = sorted({k for r in runs for k in r["processes"]})
        for proc in names:
            w = statistics.median(r["processes"].get(proc, (0, 0))[0] for r in runs)
            c = statistics.median(r["processes"].get(proc, (0, 0))[1] for r in runs)
            print("  %-40s %6.2f /s %6.2f ms/s" % (proc, w, c))
            labels = sorted({k for r in runs for k in r["threads"] if k.split("/", 1)[0] == proc})
            rows = [(statistics.median(r["threads"].get(k, (0, 0))[0] for r in runs), k) for k in labels]
            for w, k in sorted(rows, reverse=True):
                if w >= 0.05:
                    print("    %-38s %6.2f /s" % (k.split("/", 1)[1], w))


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--norla", required=True)
    ap.add_argument("--bare", required=True)
    ap.add_argument("--ca", required=True, help="the stand-in's certificate, which both programs trust")
    ap.add_argument("--rounds", type=int, default=7)
    ap.add_argument("--idle", type=int, default=30, help="seconds of idle measurement")
    ap.add_argument("--settle", type=int, default=10, help="seconds after the load before idle is measured")
    ap.add_argument("--events", type=int, default=50, help="push events per round")
    ap.add_argument("--warm-up", type=int, default=3, help="push events not counted")
    ap.add_argument("--quiet", type=float, default=1.5, help="seconds without change that end a picture")
    ap.add_argument("--interval", type=float, default=0.008, help="seconds between screen samples")
    ap.add_argument("--parts", default="failure,long,find",
                    help="which runs each round makes: failure (site refusing), long (load, memory, idle, push), find")
    args = ap.parse_args()
    os.environ["NORLA_E2E_CA"] = args.ca
    if not os.environ.get("DBUS_SESSION_BUS_ADDRESS"):
        print("no private session bus: run bench/sidebyside/run")
        return 0
    if not os.path.exists(args.ca):
        import_live().Standin(tempfile.mkdtemp(prefix="norla-bench-")).close()  # makes the certificate
    bench = Bench(args)
    try:
        for n in range(args.rounds):
            log(f"round {n + 1} of {args.rounds}")
            try:
                bench.round(n)
            except Exception:  # a broken round is reported, never fatal
                log(traceback.format_exc())
    finally:
        bench.close()
        report(bench, args)
    return 0


if __name__ == "__main__":
    sys.exit(main())
