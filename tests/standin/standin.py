#!/usr/bin/env python3
"""A stand-in for the product's servers, for development and tests.

Serves "the site" on one port and the API and update host on another, both
over TLS on 127.0.0.1 with a certificate made at start. Every request is
logged as one JSON line. Endpoints live in routes_*.py modules beside this
file; each module has `register(server)` and calls server.route(...).
"""
import argparse
import importlib.util
import json
import os
import pathlib
import ssl
import subprocess
import sys
import threading
import time
from http.server import BaseHTTPRequestHandler, ThreadingHTTPServer
from urllib.parse import urlsplit, parse_qs

HERE = pathlib.Path(__file__).resolve().parent


def make_certificate(folder: pathlib.Path) -> tuple[pathlib.Path, pathlib.Path]:
    """A self-signed certificate for 127.0.0.1 and localhost, made once per folder."""
    folder.mkdir(parents=True, exist_ok=True)
    cert, key = folder / "ca.pem", folder / "key.pem"
    if cert.exists() and key.exists():
        return cert, key
    tmp_cert, tmp_key = folder / "ca.pem.tmp", folder / "key.pem.tmp"
    subprocess.run(
        ["openssl", "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1",
         "-nodes", "-days", "3650", "-subj", "/CN=Norla stand-in",
         "-addext", "subjectAltName=IP:127.0.0.1,DNS:localhost",
         "-addext", "basicConstraints=critical,CA:TRUE",
         "-keyout", str(tmp_key), "-out", str(tmp_cert)],
        check=True, capture_output=True)
    os.chmod(tmp_key, 0o600)
    os.replace(tmp_key, key)
    os.replace(tmp_cert, cert)
    return cert, key


class Server:
    """Routes, the request log and state shared by the route modules."""

    def __init__(self, log_path):
        self.routes = []  # (site, method, path or prefix, handler, prefix)
        self.lock = threading.Lock()
        self.log_file = open(log_path, "a", buffering=1) if log_path else None
        self.state = {}
        self.ports = {}

    def route(self, site, method, path, handler, prefix=False):
        """site: "site", "api" or "any"; handler(req) returns (status, headers, body) or None if it answered itself."""
        self.routes.append((site, method, path, handler, prefix))

    def find(self, site, method, path):
        for s, m, p, h, prefix in self.routes:
            if s not in ("any", site) or m != method:
                continue
            if path == p or (prefix and path.startswith(p)):
                return h
        return None

    def log(self, entry):
        line = json.dumps(entry, ensure_ascii=False)
        with self.lock:
            if self.log_file:
                self.log_file.write(line + "\n")
            else:
                print(line, flush=True)


class Request:
    def __init__(self, handler, site, body):
        self.handler = handler
        self.site = site
        self.method = handler.command
        split = urlsplit(handler.path)
        self.path = split.path
        self.query = parse_qs(split.query)
        self.headers = handler.headers
        self.body = body
        self.server = handler.server.standin

    def cookies(self):
        jar = {}
        for part in (self.headers.get("Cookie") or "").split(";"):
            if "=" in part:
                k, v = part.strip().split("=", 1)
                jar[k] = v
        return jar

    # For routes that stream: write the head, then chunks, themselves.
    def start_stream(self, status, headers):
        h = self.handler
        h.send_response(status)
        for k, v in headers:
            h.send_header(k, v)
        h.end_headers()
        h.wfile.flush()

    def write(self, data: bytes):
        self.handler.wfile.write(data)
        self.handler.wfile.flush()


class Handler(BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    server_version = "NorlaStandin/1"

    def log_message(self, fmt, *args):  # our own log instead
        pass

    def _serve(self):
        length = int(self.headers.get("Content-Length") or 0)
        body = self.rfile.read(length) if length else b""
        site = self.server.site_kind
        standin = self.server.standin
        req = Request(self, site, body)
        # Credentials stay out of the file; tests read them from the routes' own records.
        secret = {"authorization", "cookie", "x-norla-device"}
        standin.log({"time": time.time(), "site": site, "method": self.command, "path": self.path,
                     "headers": [[k, "<redacted>" if k.lower() in secret else v] for k, v in self.headers.items()],
                     "body": body.decode("utf-8", "replace")})
        handler = standin.find(site, self.command, req.path)
        if handler is None:
            result = (404, [("Content-Type", "text/plain")], b"not found\n")
        else:
            try:
                result = handler(req)
            except (BrokenPipeError, ConnectionResetError):
                self.close_connection = True
                return
        if result is None:
            self.close_connection = True
            return
        status, headers, payload = result
        if isinstance(payload, str):
            payload = payload.encode("utf-8")
        self.send_response(status)
        for k, v in headers:
            self.send_header(k, v)
        self.send_header("Content-Length", str(len(payload)))
        self.end_headers()
        if self.command != "HEAD":
            self.wfile.write(payload)

    do_GET = do_POST = do_DELETE = do_PUT = do_HEAD = do_OPTIONS = _serve


def serve(standin, site_kind, port, context):
    httpd = ThreadingHTTPServer(("127.0.0.1", port), Handler)
    httpd.daemon_threads = True
    httpd.site_kind = site_kind
    httpd.standin = standin
    httpd.socket = context.wrap_socket(httpd.socket, server_side=True)
    standin.ports[site_kind] = httpd.server_address[1]
    thread = threading.Thread(target=httpd.serve_forever, daemon=True)
    thread.start()
    return httpd


def load_routes(standin):
    for path in sorted(HERE.glob("routes_*.py")):
        spec = importlib.util.spec_from_file_location(path.stem, path)
        module = importlib.util.module_from_spec(spec)
        spec.loader.exec_module(module)
        module.register(standin)


def main():
    ap = argparse.ArgumentParser(description=__doc__)
    ap.add_argument("--cert-dir", required=True, help="where ca.pem and key.pem are kept")
    ap.add_argument("--site-port", type=int, default=8443)
    ap.add_argument("--api-port", type=int, default=8444)
    ap.add_argument("--log", help="request log (JSON lines); standard output when absent")
    ap.add_argument("--ready-file", help="written with the two ports once both listen")
    ap.add_argument("--lifetime", type=float, default=0, help="stop after this many seconds (0: never)")
    args = ap.parse_args()

    cert, key = make_certificate(pathlib.Path(args.cert_dir))
    context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
    context.load_cert_chain(cert, key)

    standin = Server(args.log)
    load_routes(standin)
    serve(standin, "site", args.site_port, context)
    serve(standin, "api", args.api_port, context)
    if args.ready_file:
        tmp = args.ready_file + ".tmp"
        with open(tmp, "w") as f:
            json.dump(standin.ports, f)
        os.replace(tmp, args.ready_file)
    print(f"stand-in: site https://127.0.0.1:{standin.ports['site']}/ api https://127.0.0.1:{standin.ports['api']}",
          file=sys.stderr, flush=True)
    try:
        if args.lifetime > 0:
            time.sleep(args.lifetime)
        else:
            threading.Event().wait()
    except KeyboardInterrupt:
        pass


if __name__ == "__main__":
    main()
