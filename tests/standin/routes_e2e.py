"""Pages for the end-to-end tests of the application: each reports what it
sees (start values, its size, the find bar) to /__report, so the request log
holds the page's own account of itself.

Set NORLA_E2E_LANDING to a path (e.g. /e2e/page) to send the site's root
there with a session cookie, so the desktop routing leaves the page alone;
NORLA_E2E_FIRST_DELAY (seconds) holds back the first answer for the root,
the loading page's reachability check, so the loading page can be seen.
Without these the site is the one of routes_site.py."""
import os
import threading
import time

REPORTER = """
const load = Math.random().toString(36).slice(2);
function report(kind, data) {
  const q = new URLSearchParams({load, kind, data: JSON.stringify(data)});
  fetch('/__report?' + q, {cache: 'no-store'}).catch(() => {});
}
function values() {
  return {top: window.top === window, path: location.pathname, start: window.__NORLA_START__ ?? null,
          desktop: window.__NORLA_DESKTOP__ ?? null, os: window.__NORLA_DESKTOP_OS__ ?? null,
          find: typeof window.__norlaFind, width: innerWidth, height: innerHeight, history: history.length};
}
"""

# The find bar as the page sees it, reported whenever it changes.
FIND_WATCH = """
let seen = '';
setInterval(() => {
  const host = document.querySelector('norla-find');
  const root = host && host.shadowRoot;
  const now = JSON.stringify(root ? {query: root.querySelector('input').value,
                                     count: root.querySelector('.count').textContent} : null);
  if (now !== seen) { seen = now; report('find', JSON.parse(now)); }
}, 100);
"""

# "norla" stands six times in the visible text (the heading too), once more
# in a hidden paragraph, where find does not look.
PAGE = """<!doctype html><html lang="en"><head><meta charset="utf-8"><title>Norla e2e</title>
<style>body{font:16px system-ui;margin:2rem;background:#fff;color:#222} iframe{width:300px;height:80px}</style>
</head><body>
<h1>Norla end-to-end page</h1>
<p>First norla paragraph. Second NORLA mention.</p>
<p>Norla <em>keeps</em> notes; norla keeps lists; nor la is not a match.</p>
<p style="display:none">norla hidden</p>
<p>And one more Norla at the end.</p>
<iframe src="/e2e/frame"></iframe>
<script>%s
addEventListener('load', () => report('page', values()));
// On every showing, also a return through history from the page cache.
addEventListener('pageshow', () => report('show', values()));
addEventListener('resize', () => report('size', {width: innerWidth, height: innerHeight}));
%s</script></body></html>""" % (REPORTER, FIND_WATCH)

FRAME = """<!doctype html><meta charset="utf-8"><body>frame<script>%s
report('frame', values());</script></body>""" % REPORTER


def no_store(kind, body):
    return 200, [("Content-Type", kind), ("Cache-Control", "no-store")], body


def register(server):
    landing = os.environ.get("NORLA_E2E_LANDING", "")
    delay = float(os.environ.get("NORLA_E2E_FIRST_DELAY", "0") or 0)
    first = threading.Event()

    if landing:
        def root(req):
            if delay and not first.is_set():
                first.set()
                time.sleep(delay)
            cookie = "refreshToken=e2e; Path=/; Secure; SameSite=Lax; Max-Age=3600"
            return 303, [("Location", landing), ("Set-Cookie", cookie), ("Cache-Control", "no-store"),
                         ("Content-Type", "text/plain")], b""
        # Loaded before routes_site.py, so this answer for "/" comes first.
        server.route("site", "GET", "/", root)

    server.route("site", "GET", "/e2e/page", lambda req: no_store("text/html; charset=utf-8", PAGE))
    server.route("site", "GET", "/e2e/frame", lambda req: no_store("text/html; charset=utf-8", FRAME))
    server.route("site", "GET", "/__report", lambda req: (204, [("Cache-Control", "no-store")], b""))
