"""Pages that call the page-to-native command bridge and report what they got.

POST /__bridge/start (site) with a site path as body: from then on the site's
root sends a signed-in visitor there, so the application opens it on start.
Pages POST one JSON object each to /__report on their own origin; GET
/__bridge/reports (site) lists them in arrival order.

/bridge/colour (site) sets the window's colour, tries a malformed colour and
an ungranted command, alert and confirm, embeds /bridge/frame of the API
origin (which calls too) and then opens /bridge/other of the API origin,
which asks for another colour. Both pages are transparent, so the window's
background colour is what shows.
"""
import json

REPORT = """
const report = (what, data) => fetch("/__report", {method: "POST", body: JSON.stringify({what, ...data})});
const outcome = (promise) => Promise.resolve(promise).then(
  (value) => ({ok: true, value: value === undefined ? "undefined" : value}),
  (error) => ({ok: false, error: String(error && error.message || error)}));
const call = (command, args) => typeof window.__norlaInvoke === "function"
  ? outcome(window.__norlaInvoke(command, args)) : Promise.resolve({ok: false, error: "no bridge"});
"""

CLEAR = "<!doctype html><html style='background:transparent'><head><meta charset='utf-8'><title>{title}</title>" \
        "</head><body style='margin:0;background:transparent'>{body}<script>{report}{script}</script></body></html>"

COLOUR = """
(async () => {
  await report("colour", await call("plugin:window|set_background_color", {value: [10, 200, 30, 255]}));
  await report("malformed", await call("plugin:window|set_background_color", {value: [10, 200, 300, 255]}));
  await report("ungranted", await call("plugin:dialog|message", {message: "hello"}));
  const started = Date.now();
  const alerted = alert("hello");
  const confirmed = confirm("Delete?");
  await report("dialogs", {alert: alerted === undefined ? "undefined" : alerted, confirm: confirmed,
                           ms: Date.now() - started});
  const frame = document.createElement("iframe");
  frame.src = "https://127.0.0.1:{api}/bridge/frame";
  document.body.append(frame);
})();
window.addEventListener("message", (event) => {
  if (event.data === "frame-done") location.href = "https://127.0.0.1:{api}/bridge/other";
});
"""

# The frame also opens a page of its own origin in a new window, which must
# not find the window's bridge there either.
POPUP = ("<script>const done = (bridge) => fetch('https://127.0.0.1:{api}/__report', {method: 'POST', "
         "body: JSON.stringify({what: 'popup', bridge})}).then(() => close());"
         "typeof window.__norlaInvoke !== 'function' ? done('none') : window.__norlaInvoke("
         "'plugin:window|set_background_color', {value: [200, 10, 10, 255]}).then(() => done('allowed'), "
         "(e) => done(String(e.message)));</scr" + "ipt>")

FRAME = """
(async () => {
  const popup = new Blob([JSON_POPUP], {type: "text/html"});
  window.open(URL.createObjectURL(popup));
  await report("frame", await call("plugin:window|set_background_color", {value: [200, 10, 10, 255]}));
  let top = "reachable";
  try { void window.top.__norlaInvoke; } catch (_) { top = "blocked"; }
  await report("frame-top", {top});
  parent.postMessage("frame-done", "*");
})();
"""

OTHER = """
(async () => {
  await report("other", await call("plugin:window|set_background_color", {value: [200, 10, 10, 255]}));
})();
"""


def html(text):
    return 200, [("Content-Type", "text/html; charset=utf-8"), ("Cache-Control", "no-store")], text


def clear_page(title, script, req, body=""):
    api = str(req.server.ports.get("api", 8444))
    popup = json.dumps(POPUP.replace("{api}", api)).replace("</", "<\\/")
    script = script.replace("{api}", api).replace("JSON_POPUP", popup)
    return html(CLEAR.format(title=title, body=body, report=REPORT, script=script))


def register(server):
    routes = server.routes

    def start(req):
        target = req.server.state.get("bridge_start")
        if target:
            return 302, [("Location", target), ("Cache-Control", "no-store"),
                         ("Set-Cookie", "refreshToken=bridge; Path=/; Secure; SameSite=Lax; Max-Age=600"),
                         ("Content-Type", "text/plain")], b""
        # Not in use: the root is the other modules' to answer.
        for site, method, path, handler, prefix in routes:
            if handler is not start and site in ("any", "site") and method == req.method and \
                    (path == req.path or (prefix and req.path.startswith(path))):
                return handler(req)
        return 404, [("Content-Type", "text/plain")], b"not found\n"

    def set_start(req):
        req.server.state["bridge_start"] = req.body.decode("utf-8").strip()
        return 204, [], b""

    def report(req):
        try:
            entry = json.loads(req.body.decode("utf-8"))
        except ValueError:
            return 400, [("Content-Type", "text/plain")], b"not JSON\n"
        entry["origin_port"] = req.server.ports.get(req.site)
        with req.server.lock:
            req.server.state.setdefault("bridge_reports", []).append(entry)
        return 204, [], b""

    def reports(req):
        with req.server.lock:
            body = json.dumps(req.server.state.get("bridge_reports", []))
        return 200, [("Content-Type", "application/json"), ("Cache-Control", "no-store")], body

    server.route("site", "GET", "/", start)
    server.route("site", "POST", "/__bridge/start", set_start)
    server.route("site", "GET", "/__bridge/reports", reports)
    server.route("any", "POST", "/__report", report)
    server.route("site", "GET", "/bridge/colour", lambda req: clear_page("bridge", COLOUR, req, "<p>bridge</p>"))
    server.route("api", "GET", "/bridge/frame", lambda req: clear_page("frame", FRAME, req))
    server.route("api", "GET", "/bridge/other", lambda req: clear_page("other", OTHER, req))
