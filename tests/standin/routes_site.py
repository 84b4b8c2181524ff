"""The site: a landing page that opens the workspace, sign-up and sign-in
pages, a workspace with links of every kind, and downloads."""
import html
import secrets

STYLE = "body{font:16px system-ui;margin:2rem;background:#fff;color:#222} a,button{margin:.3rem}"


def page(title, body, script=""):
    return (f'<!doctype html><html lang="en"><head><meta charset="utf-8"><title>{html.escape(title)}</title>'
            f'<style>{STYLE}</style></head><body>{body}<script>{script}</script></body></html>')


def ok_html(text):
    return 200, [("Content-Type", "text/html; charset=utf-8"), ("Cache-Control", "no-store")], text


WORKSPACE = """
<h1 id="title">Norla workspace</h1>
<p id="note">Welcome to the Norla stand-in. The quick brown fox jumps over the lazy dog.
Norla keeps notes, norla keeps lists, NORLA keeps everything.</p>
<nav>
<a id="same" href="/app/notes">Notes (same origin)</a>
<a id="other" href="https://127.0.0.1:{api}/elsewhere">Another origin</a>
<a id="mail" href="mailto:hello@example.com">Mail</a>
<a id="download" href="/files/report.pdf">Download report.pdf</a>
<a id="google" href="/api/auth/user/v1/google" target="_blank">Continue with Google</a>
<button id="open-same" onclick="window.open('/app/notes')">Open notes in a new window</button>
<button id="print" onclick="location.href='norla-print:'">Print</button>
<a id="sign-out" href="/sign-out">Sign out</a>
</nav>
<ul id="items">{items}</ul>
"""


def workspace(req):
    items = "".join(f"<li>Item {i}: norla note number {i}</li>" for i in range(1, 21))
    return WORKSPACE.format(api=req.server.ports.get("api", 8444), items=items)


def landing(req):
    # The real site opens the workspace in place for a signed-in user.
    if "refreshToken" in req.cookies():
        return ok_html(page("Norla", workspace(req), "history.pushState({}, '', '/app');"))
    return ok_html(page("Norla", "<h1>Norla</h1><p>Notes for everyone.</p>"))


def app_page(req):
    return ok_html(page("Norla", workspace(req)))


def signup(req):
    return ok_html(page("Sign up - Norla", '<h1>Sign up</h1><p><a id="login" href="/onboarding/login">I have an account</a></p>'))


def login_form(req):
    return ok_html(page("Sign in - Norla",
                        '<h1>Sign in</h1><form method="post" action="/onboarding/login">'
                        '<input name="email" value="user@example.com"><button id="submit">Sign in</button></form>'))


def login(req):
    access, refresh = secrets.token_hex(16), secrets.token_hex(16)
    req.server.state["access_token"] = access
    attrs = "Path=/; Secure; SameSite=Lax; Max-Age=86400"
    return 303, [("Location", "/"), ("Set-Cookie", f"accessToken={access}; {attrs}"),
                 ("Set-Cookie", f"refreshToken={refresh}; {attrs}"), ("Content-Type", "text/plain")], b""


def sign_out(req):
    gone = "Path=/; Secure; SameSite=Lax; Max-Age=0"
    return 303, [("Location", "/onboarding/signup"), ("Set-Cookie", f"accessToken=; {gone}"),
                 ("Set-Cookie", f"refreshToken=; {gone}"), ("Content-Type", "text/plain")], b""


def download(req):
    name = req.path.rsplit("/", 1)[-1] or "file.bin"
    body = f"stand-in file {name}\n".encode()
    return 200, [("Content-Type", "application/octet-stream"),
                 ("Content-Disposition", f'attachment; filename="{name}"')], body


def elsewhere(req):
    return ok_html(page("Elsewhere", "<h1>Another origin</h1>"))


def register(server):
    server.route("site", "GET", "/", landing)
    server.route("site", "GET", "/app", app_page, prefix=True)
    server.route("site", "GET", "/onboarding/signup", signup)
    server.route("site", "GET", "/onboarding/login", login_form)
    server.route("site", "POST", "/onboarding/login", login)
    server.route("site", "GET", "/sign-out", sign_out)
    server.route("site", "GET", "/files/", download, prefix=True)
    server.route("api", "GET", "/elsewhere", elsewhere)
