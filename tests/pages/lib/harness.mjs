// Shared set-up for the page tests: loopback servers standing in for the
// site and other origins, a test certificate, Debian's Chromium, and the
// composed init script added to every context as the application adds it.
import { execFileSync } from "node:child_process";
import { X509Certificate, createHash } from "node:crypto";
import { accessSync, constants, mkdtempSync, readFileSync, rmSync } from "node:fs";
import http from "node:http";
import https from "node:https";
import { tmpdir } from "node:os";
import path from "node:path";
import { chromium } from "playwright-core";

export const SITE = "https://norla.app";
export const HOSTS = ["norla.app", "app.norla.app", "api.norla.app", "evil.example"];

// Set by the CMake test; a run by hand falls back to the dev build.
const sourceDir = path.resolve(import.meta.dirname, "../../..");
export const INITSCRIPT_TOOL =
  process.env.NORLA_INITSCRIPT ?? path.join(sourceDir, "build/dev/src/scripts/norla-initscript");
export const SOURCE_DIR = sourceDir;

// Debian's Chromium, found on PATH as a person would start it.
export function findChromium() {
  if (process.env.NORLA_CHROMIUM) return process.env.NORLA_CHROMIUM;
  for (const dir of (process.env.PATH ?? "").split(path.delimiter)) {
    const candidate = path.join(dir || ".", "chromium");
    try {
      accessSync(candidate, constants.X_OK);
      return candidate;
    } catch {}
  }
  return null;
}

export function composedInitScript(version = "0.6.0", os = "linux") {
  return execFileSync(INITSCRIPT_TOOL, [`${SITE}/`, version, os], { encoding: "utf8" });
}

function makeCertificate(dir) {
  const key = path.join(dir, "key.pem");
  const cert = path.join(dir, "cert.pem");
  const san = HOSTS.map((h) => `DNS:${h}`).join(",");
  execFileSync("openssl", [
    "req", "-x509", "-newkey", "ec", "-pkeyopt", "ec_paramgen_curve:prime256v1", "-nodes", "-days", "2",
    "-subj", "/CN=norla.app", "-addext", `subjectAltName=${san}`, "-keyout", key, "-out", cert,
  ], { stdio: "ignore" });
  const pem = readFileSync(cert);
  const spki = new X509Certificate(pem).publicKey.export({ type: "spki", format: "der" });
  return { key: readFileSync(key), cert: pem, spki: createHash("sha256").update(spki).digest("base64") };
}

const page = (body, head = "") =>
  `<!doctype html><html><head><meta charset="utf-8">${head}</head><body>${body}</body></html>`;
export { page as html };

// One server answers for every host; each test sets `routes` (key
// "host/path", or "*" for all others) to a body text or a handler.
function serve(routes, req, res) {
  const host = (req.headers.host ?? "").replace(/:\d+$/, "");
  const url = new URL(req.url, `https://${host}`);
  const route = routes.get(`${host}${url.pathname}`) ?? routes.get("*");
  if (typeof route === "function") return route(req, res, url);
  res.writeHead(200, { "content-type": "text/html; charset=utf-8", "cache-control": "no-store" });
  res.end(route ?? page(`<p id="where">${host}${url.pathname}</p>`));
}

// `siteAt` sends the site's host to another port (a closed one, say).
export async function startEnvironment({ siteAt } = {}) {
  const dir = mkdtempSync(path.join(tmpdir(), "norla-pages-"));
  const tls = makeCertificate(dir);
  const routes = new Map();
  const secure = https.createServer({ key: tls.key, cert: tls.cert }, (q, s) => serve(routes, q, s));
  const local = http.createServer((q, s) => serve(routes, q, s));
  const listen = (server) => new Promise((resolve) => server.listen(0, "127.0.0.1", () => resolve(server.address().port)));
  const securePort = await listen(secure);
  const localPort = await listen(local);
  const rules = HOSTS.map((h) => `MAP ${h} 127.0.0.1:${h === "norla.app" && siteAt ? siteAt : securePort}`).join(", ");
  const browser = await chromium.launch({
    executablePath: findChromium(),
    args: [
      "--headless", "--disable-gpu", "--disable-quic", "--no-first-run", "--disable-background-networking",
      "--disable-component-update", "--disable-sync", `--host-resolver-rules=${rules}`,
      `--ignore-certificate-errors-spki-list=${tls.spki}`,
    ],
  });
  const script = composedInitScript();
  return {
    routes,
    local: `http://127.0.0.1:${localPort}`,
    browser,
    // A fresh context (own cookies) with the init script, as the app injects it.
    // `first` runs before it (fakes that the page must see from the start).
    async newPage({ initScript = script, clock = false, first } = {}) {
      const context = await browser.newContext();
      if (clock) await context.clock.install();
      if (first) await context.addInitScript({ content: first });
      await context.addInitScript({ content: initScript });
      const p = await context.newPage();
      return p;
    },
    async stop() {
      await browser.close();
      const closed = Promise.all([secure, local].map((s) => new Promise((r) => s.close(r))));
      // Requests a test left hanging must not hold the servers open.
      for (const s of [secure, local]) s.closeAllConnections();
      await closed;
      rmSync(dir, { recursive: true, force: true });
    },
  };
}
