"""The push API: device registration and sign-out, open reports, and the
event stream, with control endpoints through which a test scripts the
answers and reads back what was asked.

Control (on the API host):
  POST /__push/control  JSON object, any of:
    "status": {"register"|"unregister"|"opened"|"stream": code or null}
              answer every such request with that status (null: as usual)
    "script": [step, ...]  the next stream connection plays these steps
              instead of the usual "ready" and live messages; a step is
              {"send": text}, {"sleep": seconds}, {"close": true} (end at
              once, even mid-event) or {"status": code} (first step only)
    "reset": true          forget devices, scripts, statuses and requests
  POST /__push/send     JSON {"event": name, "data": text}: sent to every
                        open stream that plays the usual messages
  GET  /__push/requests the push requests so far: method, path, headers, body
  GET  /__push/devices  the registered device tokens
"""
import collections
import json
import threading
import time

DEVICES = "/api/push/v1/devices"
OPENED = "/api/push/v1/desktop/opened"
STREAM = "/api/push/v1/desktop/stream"

KEEP_ALIVE = 15      # seconds between comments on an idle stream
MAX_STREAM = 600     # a connection never lasts longer than this
MAX_SLEEP = 120      # a scripted pause is cut to this


class PushState:
    def __init__(self):
        self.lock = threading.Condition()
        self.reset()

    def reset(self):
        self.devices = set()
        self.scripts = collections.deque()
        self.status = {}
        self.requests = []
        self.live = []  # one deque of pending messages per usual stream


def state_of(req):
    return req.server.state.setdefault("push", PushState())


def json_answer(status, value):
    return status, [("Content-Type", "application/json")], json.dumps(value, ensure_ascii=False)


def empty(status):
    return status, [("Content-Type", "text/plain")], b""


def record(req):
    push = state_of(req)
    with push.lock:
        push.requests.append({"method": req.method, "path": req.path,
                              "headers": [[k, v] for k, v in req.headers.items()],
                              "body": req.body.decode("utf-8", "replace")})
    return push


def body_token(req):
    try:
        return json.loads(req.body or b"{}").get("token")
    except (ValueError, AttributeError):
        return None


def register_device(req):
    push = record(req)
    with push.lock:
        forced = push.status.get("register")
    if forced is not None:
        if 200 <= forced <= 299:
            with push.lock:
                push.devices.add(body_token(req))
        return empty(forced)
    # The access token of the stand-in's last sign-in, when there was one.
    expected = req.server.state.get("access_token")
    auth = req.headers.get("Authorization") or ""
    token = body_token(req)
    if not auth.startswith("Bearer ") or not token or (expected and auth != "Bearer " + expected):
        return empty(401)
    with push.lock:
        push.devices.add(token)
    return empty(200)


def unregister_device(req):
    push = record(req)
    with push.lock:
        forced = push.status.get("unregister")
        if forced is None or 200 <= forced <= 299:
            push.devices.discard(body_token(req))
    return empty(200 if forced is None else forced)


def opened(req):
    push = record(req)
    with push.lock:
        forced = push.status.get("opened")
    return empty(204 if forced is None else forced)


def play(req, steps, started):
    for step in steps:
        if "send" in step:
            req.write(step["send"].encode("utf-8"))
        elif "sleep" in step:
            time.sleep(min(float(step["sleep"]), MAX_SLEEP))
        elif step.get("close"):
            return
        if time.monotonic() - started > MAX_STREAM:
            return


def usual_stream(req, push, started):
    queue = collections.deque()
    with push.lock:
        push.live.append(queue)
    try:
        req.write(b"event: ready\ndata: {}\n\n")
        last = time.monotonic()
        while time.monotonic() - started < MAX_STREAM:
            with push.lock:
                if not queue:
                    push.lock.wait(timeout=1)
                messages = list(queue)
                queue.clear()
                registered = req.headers.get("x-norla-device") in push.devices
            if not registered:
                req.write(b"event: revoked\ndata: {}\n\n")
                return
            for name, data in messages:
                lines = "".join(f"data: {line}\n" for line in data.split("\n"))
                req.write(f"event: {name}\n{lines}\n".encode("utf-8"))
                last = time.monotonic()
            if time.monotonic() - last >= KEEP_ALIVE:
                req.write(b": keep-alive\n")
                last = time.monotonic()
    finally:
        with push.lock:
            push.live.remove(queue)


def stream(req):
    push = record(req)
    with push.lock:
        forced = push.status.get("stream")
        script = push.scripts.popleft() if push.scripts else None
        known = req.headers.get("x-norla-device") in push.devices
    status = forced
    if script and "status" in script[0]:
        status = script[0]["status"]
    if status is None:
        status = 200 if known or script is not None else 401
    if not 200 <= status <= 299:
        return empty(status)
    started = time.monotonic()
    req.start_stream(status, [("Content-Type", "text/event-stream"), ("Cache-Control", "no-store")])
    try:
        if script is not None:
            play(req, script, started)
        else:
            usual_stream(req, push, started)
    except (BrokenPipeError, ConnectionResetError):
        pass
    return None


def control(req):
    push = state_of(req)
    try:
        command = json.loads(req.body or b"{}")
    except ValueError:
        return json_answer(400, {"error": "not JSON"})
    with push.lock:
        if command.get("reset"):
            live = push.live
            push.reset()
            push.live = live
        for kind, code in (command.get("status") or {}).items():
            push.status[kind] = code
        if "script" in command:
            push.scripts.append(list(command["script"]))
    return json_answer(200, {"ok": True})


def send(req):
    push = state_of(req)
    try:
        message = json.loads(req.body or b"{}")
    except ValueError:
        return json_answer(400, {"error": "not JSON"})
    with push.lock:
        for queue in push.live:
            queue.append((message.get("event", "push"), message.get("data", "")))
        push.lock.notify_all()
        streams = len(push.live)
    return json_answer(200, {"streams": streams})


def requests(req):
    push = state_of(req)
    with push.lock:
        return json_answer(200, list(push.requests))


def devices(req):
    push = state_of(req)
    with push.lock:
        return json_answer(200, sorted(d for d in push.devices if d))


def register(server):
    server.route("api", "POST", DEVICES, register_device)
    server.route("api", "DELETE", DEVICES, unregister_device)
    server.route("api", "POST", OPENED, opened)
    server.route("api", "GET", STREAM, stream)
    server.route("api", "POST", "/__push/control", control)
    server.route("api", "POST", "/__push/send", send)
    server.route("api", "GET", "/__push/requests", requests)
    server.route("api", "GET", "/__push/devices", devices)
