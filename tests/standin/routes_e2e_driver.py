"""A page driver for end-to-end tests: pages on the site that take their
orders from the test through the stand-in, and report back what the
application did to them.

Nothing changes for a person using the stand-in until a test arms the driver.
Armed, the sign-up page (where the site sends every signed-out visitor, and
where signing out lands) becomes a driver page.

Driver pages (site host): /onboarding/e2e/<anything>, and /onboarding/signup
while armed. Each polls GET /__e2e/next for one order at a time:
  {"goto": url}            load that URL in the page (a download keeps the page)
  {"html": markup}         replace the page's body (click targets for the test)
  {"login": true}          post the site's sign-in form into a hidden frame
  {"cancel": true|false}   whether the "norla:download" listener cancels the
                           event (the site shows its own notice) or not
Every "norla:download" event is reported with its detail.

Control (site host):
  POST /__e2e/control  {"armed": true|false}
  POST /__e2e/order    one order, for the next poll of any driver page
  GET  /__e2e/status   {"polls": [[time, page], ...] (last 200), "reports": [...],
                        "pending": number of orders not yet taken}
  GET  /__e2e/session  {"access_token": the last sign-in's token or null}, so a
                        test can check the bearer credential without the log
"""
import collections
import html
import json
import threading
import time

PREFIX = "/onboarding/e2e/"
SIGNUP = "/onboarding/signup"
POLL_HOLD = 1.0     # seconds a poll waits for an order
MAX_POLLS = 2000    # a page stops polling by itself after about half an hour
KEPT_POLLS = 200

DRIVER = """
(() => {
  const page = location.pathname + location.search;
  let cancel = false;
  addEventListener("norla:download", (e) => {
    if (cancel) e.preventDefault();
    fetch("/__e2e/report", {method: "POST", body: JSON.stringify({event: "norla:download", detail: e.detail, page})});
  });
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));
  const login = () => {
    const sink = document.createElement("iframe");
    sink.name = "e2e-sink";
    sink.hidden = true;
    const form = document.createElement("form");
    form.method = "post";
    form.action = "/onboarding/login";
    form.target = sink.name;
    const email = document.createElement("input");
    email.name = "email";
    email.value = "user@example.com";
    form.append(email);
    document.body.append(sink, form);
    form.submit();
  };
  (async () => {
    for (let i = 0; i < %d; i++) {
      let order;
      try {
        const r = await fetch("/__e2e/next?page=" + encodeURIComponent(page), {cache: "no-store"});
        order = await r.json();
      } catch (_) {
        await pause(500);
        continue;
      }
      if ("cancel" in order) cancel = !!order.cancel;
      if ("html" in order) document.body.innerHTML = order.html;
      if (order.login) login();
      if ("goto" in order) {
        location.href = order.goto;
        // An order taken by a page that is going away would be lost.
        await pause(1500);
      }
    }
  })();
})();
""" % MAX_POLLS


class Driver:
    def __init__(self):
        self.lock = threading.Condition()
        self.armed = False
        self.orders = collections.deque()
        self.polls = collections.deque(maxlen=KEPT_POLLS)
        self.reports = []


def driver_of(req):
    return req.server.state.setdefault("e2e_driver", Driver())


def answer(status, value):
    return status, [("Content-Type", "application/json"), ("Cache-Control", "no-store")], json.dumps(value)


def read_json(req):
    try:
        value = json.loads(req.body or b"{}")
    except ValueError:
        return None
    return value if isinstance(value, dict) else None


def driver_page(req):
    title = "Norla e2e " + req.path
    body = (f'<!doctype html><html lang="en"><head><meta charset="utf-8"><title>{html.escape(title)}</title>'
            f'<style>body{{margin:0;font:16px system-ui}}</style></head>'
            f'<body><p id="page">{html.escape(req.path)}</p><script>{DRIVER}</script></body></html>')
    return 200, [("Content-Type", "text/html; charset=utf-8"), ("Cache-Control", "no-store")], body


def later_handler(server, me, site, method, path):
    """The handler that would answer had this module not registered `me`."""
    seen = False
    for s, m, p, h, prefix in server.routes:
        if h is me:
            seen = True
            continue
        if seen and s in ("any", site) and m == method and (path == p or (prefix and path.startswith(p))):
            return h
    return None


def signup(req):
    with driver_of(req).lock:
        armed = driver_of(req).armed
    if armed:
        return driver_page(req)
    usual = later_handler(req.server, signup, req.site, req.method, req.path)
    return usual(req) if usual else (404, [("Content-Type", "text/plain")], b"not found\n")


def next_order(req):
    driver = driver_of(req)
    page = (req.query.get("page") or [""])[0]
    with driver.lock:
        driver.polls.append([time.time(), page])
        if not driver.orders:
            driver.lock.wait(timeout=POLL_HOLD)
        order = driver.orders.popleft() if driver.orders else {}
    return answer(200, order)


def report(req):
    value = read_json(req)
    if value is None:
        return answer(400, {"error": "not a JSON object"})
    driver = driver_of(req)
    with driver.lock:
        driver.reports.append(dict(value, time=time.time()))
    return answer(200, {"ok": True})


def control(req):
    value = read_json(req)
    if value is None:
        return answer(400, {"error": "not a JSON object"})
    driver = driver_of(req)
    with driver.lock:
        if "armed" in value:
            driver.armed = bool(value["armed"])
    return answer(200, {"ok": True})


def order(req):
    value = read_json(req)
    if value is None:
        return answer(400, {"error": "not a JSON object"})
    driver = driver_of(req)
    with driver.lock:
        driver.orders.append(value)
        driver.lock.notify_all()
    return answer(200, {"ok": True})


def status(req):
    driver = driver_of(req)
    with driver.lock:
        return answer(200, {"polls": list(driver.polls), "reports": list(driver.reports),
                            "pending": len(driver.orders)})


def session(req):
    return answer(200, {"access_token": req.server.state.get("access_token")})


def register(server):
    server.route("site", "GET", SIGNUP, signup)
    server.route("site", "GET", PREFIX, driver_page, prefix=True)
    server.route("site", "GET", "/__e2e/next", next_order)
    server.route("site", "POST", "/__e2e/report", report)
    server.route("site", "POST", "/__e2e/control", control)
    server.route("site", "POST", "/__e2e/order", order)
    server.route("site", "GET", "/__e2e/status", status)
    server.route("site", "GET", "/__e2e/session", session)
