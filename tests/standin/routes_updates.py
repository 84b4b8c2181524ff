"""The update host: the manifest and the packages it lists.

Until a test publishes an update, the manifest names version 0.0.0 and no
package, so every build finds no update. A test signs its own package and
publishes it:

    POST /__updates/publish
    {"version": "0.7.0", "package": "<base64 of the package bytes>",
     "signature": "<base64 of the .minisig file>",
     "platform": "linux-x86_64", "url": "<package URL, optional>"}

The package is then served at /norla-assets/desktop/packages/norla-<version>.
POST /__updates/reset goes back to no update.
"""
import base64
import binascii
import json
import threading

MANIFEST = "/norla-assets/desktop/latest.json"
PACKAGES = "/norla-assets/desktop/packages/"
_lock = threading.Lock()


def _json(status, value):
    return status, [("Content-Type", "application/json"), ("Cache-Control", "no-store")], json.dumps(value)


def _published(server):
    with _lock:
        return server.state.get("update")


def manifest(req):
    update = _published(req.server)
    if update is None:
        return _json(200, {"version": "0.0.0", "notes": "", "pub_date": "2025-01-01T00:00:00Z", "platforms": {}})
    return _json(200, update["manifest"])


def package(req):
    update = _published(req.server)
    if update is None or req.path != update["path"]:
        return 404, [("Content-Type", "text/plain")], b"not found\n"
    return 200, [("Content-Type", "application/octet-stream")], update["bytes"]


def publish(req):
    try:
        body = json.loads(req.body or b"{}")
        version = body["version"]
        data = base64.b64decode(body["package"], validate=True)
        signature = body["signature"]
    except (ValueError, KeyError, TypeError, binascii.Error) as e:
        return _json(400, {"error": f"bad publish request: {e}"})
    path = PACKAGES + "norla-" + version
    url = body.get("url") or f"https://127.0.0.1:{req.server.ports.get('api', 8444)}{path}"
    entry = {"url": url, "signature": signature}
    update = {
        "path": path,
        "bytes": data,
        "manifest": {"version": version, "notes": body.get("notes", ""), "pub_date": "2025-01-01T00:00:00Z",
                     "platforms": {body.get("platform", "linux-x86_64"): entry}},
    }
    with _lock:
        req.server.state["update"] = update
    return _json(200, {"manifest": update["manifest"]})


def reset(req):
    with _lock:
        req.server.state.pop("update", None)
    return _json(200, {})


def register(server):
    server.route("api", "GET", MANIFEST, manifest)
    server.route("api", "GET", PACKAGES, package, prefix=True)
    server.route("api", "POST", "/__updates/publish", publish)
    server.route("api", "POST", "/__updates/reset", reset)
