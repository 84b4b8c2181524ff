"""Push latency: from the stand-in writing a "push" event on the open stream
to the application's Notify call reaching the notification server on the
session bus. Prints the median, spread and slowest of 100 events.

The clock starts when the bench asks the stand-in to send (one request on a
kept-alive loopback connection; the stand-in writes the event before it
answers) and stops when the fake notification server reports the call.

    python3 bench/push/push_latency.py   (under tests/e2e/isolated)
"""

import os
import statistics
import sys
import time

sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "tests", "e2e", "push"))
import live  # noqa: E402

EVENTS = 100
WARM_UP = 3


class Bench(live.LiveTest):
    def runTest(self):
        app, _ = self.start_app()
        self.sign_in()
        # The first registration pass comes 30 seconds after start.
        if not live.harness.wait_for(lambda: self.standin.push_requests("GET", "/api/push/v1/desktop/stream"), 60, 0.5):
            raise RuntimeError("the stream never opened; stderr: %s" % app.err)
        if not self.standin.send_push({"title": "open?", "campaign_id": "bench"}, 10):
            raise RuntimeError("no stream is open")
        self.wait_notify("open?")
        latencies = []
        for n in range(WARM_UP + EVENTS):
            title = "bench %d" % n
            seen = len(self.notifications.items)
            started = time.monotonic()
            status, answer = self.standin.call("POST", "/__push/send", {"event": "push", "data": (
                '{"title":"%s","body":"latency","campaign_id":"bench"}' % title)})
            if status != 200 or not answer["streams"]:
                raise RuntimeError("the stream closed")
            found = self.notifications.wait(lambda item: item.get("summary") == title, 10, seen)
            if found is None:
                raise RuntimeError("no notification for %s; stderr: %s" % (title, app.err))
            if n >= WARM_UP:
                latencies.append(found[1] - started)
        ms = sorted(x * 1000 for x in latencies)
        print("push to Notify over %d events: median %.1f ms, p10 %.1f ms, p90 %.1f ms, max %.1f ms"
              % (len(ms), statistics.median(ms), ms[len(ms) // 10], ms[len(ms) * 9 // 10], ms[-1]))


def main():
    why = live.missing()
    if why:
        print("bench-push skipped: " + why)
        return 0
    bench = Bench()
    try:
        bench.setUp()
        bench.runTest()
    finally:
        bench.doCleanups()
    return 0


if __name__ == "__main__":
    sys.exit(main())
