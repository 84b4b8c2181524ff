"""Pages for the side-by-side benchmark (bench/sidebyside), served only when
the stand-in runs with NORLA_BENCH_SITE=1.

The site's root is then one small page for a signed-in user (the answer sets
the session cookies, so push registers), or the generated find page, as the
bench chooses. Every page posts its own navigation timing once loaded.

  POST /__bench/root     {"page": "plain"|"find"}: what the root serves next
  GET  /__bench/reports  what the pages posted, with the stand-in's arrival time
"""
import json
import os
import secrets
import time

WORDS = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt".split()
FIND_CHARS = 1_060_000

# Like the real site, a signed-in visitor of the root goes on to the workspace in place.
REPORT = """
if (location.pathname === '/') history.pushState({}, '', '/app');
addEventListener('load', () => setTimeout(() => {
  const n = performance.getEntriesByType('navigation')[0] || {};
  const keys = ['fetchStart', 'connectStart', 'connectEnd', 'requestStart', 'responseStart', 'responseEnd',
                'domContentLoadedEventEnd', 'loadEventEnd'];
  const t = {origin: performance.timeOrigin, path: location.pathname, chars: document.body.innerText.length};
  for (const k of keys) t[k] = n[k];
  fetch('/__bench/report', {method: 'POST', body: JSON.stringify(t), keepalive: true}).catch(() => {});
}, 0));
"""


def page(title, body):
    return (f'<!doctype html><html lang="en"><head><meta charset="utf-8"><title>{title}</title>'
            '<style>body{font:16px system-ui;margin:2rem;background:#fff;color:#222}</style></head>'
            f'<body>{body}<script>{REPORT}</script></body></html>')


PLAIN = page("Norla bench", "<h1>Norla</h1><p>Notes for everyone.</p>")


def find_page():
    """About a megabyte of text: paragraphs with a "needle" every nine words
    (about 18 000), some words emphasised, a heading every 20 paragraphs."""
    parts, total, n, w = [], 0, 0, 0
    while total < FIND_CHARS:
        words = []
        for i in range(27):
            word = "needle" if i % 9 == 8 else WORDS[w % len(WORDS)]
            w += 1
            words.append(f"<em>{word}</em>" if i % 9 == 4 else word)
            total += len(word) + 1
        if n % 20 == 0:
            parts.append(f"<h2>section {n}</h2>")
        parts.append(f"<p>{' '.join(words)}</p>")
        n += 1
    return page("Norla bench find", "".join(parts))


def register(server):
    if os.environ.get("NORLA_BENCH_SITE") != "1":
        return
    pages = {"plain": PLAIN, "find": find_page()}
    state = server.state.setdefault("bench", {"root": "plain", "reports": []})
    token = secrets.token_hex(16)

    def root(req):
        server.state["access_token"] = token
        attrs = "Path=/; Secure; SameSite=Lax; Max-Age=86400"
        return 200, [("Content-Type", "text/html; charset=utf-8"), ("Cache-Control", "no-store"),
                     ("Set-Cookie", f"accessToken={token}; {attrs}"),
                     ("Set-Cookie", f"refreshToken={token}; {attrs}")], pages[state["root"]]

    def report(req):
        try:
            value = json.loads(req.body or b"{}")
        except ValueError:
            return 400, [("Content-Type", "text/plain")], b"not JSON\n"
        with server.lock:
            state["reports"].append(dict(value, arrived=time.time()))
        return 204, [], b""

    def reports(req):
        with server.lock:
            body = json.dumps(state["reports"])
        return 200, [("Content-Type", "application/json"), ("Cache-Control", "no-store")], body

    def set_root(req):
        try:
            page_name = json.loads(req.body or b"{}")["page"]
            if page_name not in pages:
                raise KeyError(page_name)
            state["root"] = page_name
        except (ValueError, KeyError):
            return 400, [("Content-Type", "text/plain")], b"no page\n"
        return 204, [], b""

    # Loaded before the other route modules, so this root answers first.
    server.route("site", "GET", "/", root)
    server.route("site", "POST", "/__bench/report", report)
    server.route("site", "GET", "/__bench/reports", reports)
    server.route("site", "POST", "/__bench/root", set_root)
