import assert from "node:assert/strict";
import { readFileSync } from "node:fs";
import net from "node:net";
import path from "node:path";
import { after, before, test } from "node:test";
import { SITE, SOURCE_DIR, startEnvironment } from "./lib/harness.mjs";

const UI = path.join(SOURCE_DIR, "ui");
const OPENING = "Opening Norla\u2026";
const FAILED = "Can't reach Norla. Check your internet connection.";
const T0 = Date.parse("2030-01-01T00:00:00Z");

// The loading page and its logo at the local origin, as the shell serves them.
function serveUi(env) {
  for (const [name, type] of [["index.html", "text/html"], ["logo.png", "image/png"]]) {
    const body = readFileSync(path.join(UI, name));
    env.routes.set(`127.0.0.1/${name}`, (req, res) => {
      res.writeHead(200, { "content-type": type });
      res.end(body);
    });
  }
}

let env;
before(async () => {
  env = await startEnvironment();
  serveUi(env);
});
after(() => env?.stop());

async function loadingPage(e = env) {
  const page = await e.newPage({ clock: true });
  await page.context().clock.pauseAt(T0);
  // Not "load": the page may start leaving before its logo has loaded.
  await page.goto(`${e.local}/index.html`, { waitUntil: "domcontentloaded" });
  return page;
}
const shown = (page) => page.evaluate(() => [document.getElementById("msg").textContent,
  document.getElementById("retry").hidden]);

test("a site that answers is opened, whatever its status", async (t) => {
  for (const status of [200, 503]) {
    await t.test(`status ${status}`, async () => {
      env.routes.set("norla.app/", (req, res) => {
        res.writeHead(req.headers["sec-fetch-mode"] === "navigate" ? 200 : status, { "content-type": "text/html" });
        res.end("<!doctype html><p>site</p>");
      });
      const page = await loadingPage();
      await page.waitForURL((u) => u.host === "norla.app");
      assert.equal(await page.evaluate(() => history.length), 2, "the loading page was replaced");
      await page.context().close();
    });
  }
});

test("a site that never answers is given up after 15 s", async () => {
  env.routes.set("norla.app/", () => {}); // never answers
  const page = await loadingPage();
  assert.deepEqual(await shown(page), [OPENING, true]);
  await page.clock.runFor(14999);
  assert.deepEqual(await shown(page), [OPENING, true]);
  await page.clock.runFor(1);
  await page.waitForFunction(() => !document.getElementById("retry").hidden);
  assert.deepEqual(await shown(page), [FAILED, false]);
  await page.context().close();
});

// A navigation answered with 204 never leaves the page and tells it nothing,
// like one that never completes; only the page's own timers notice.
test("a navigation that never completes: two tries 10 s apart, then Retry", async () => {
  const navigations = [];
  env.routes.set("norla.app/", (req, res) => {
    if (req.headers["sec-fetch-mode"] === "navigate") navigations.push(req.url);
    res.writeHead(req.headers["sec-fetch-mode"] === "navigate" ? 204 : 200);
    res.end();
  });
  const page = await loadingPage();
  const until = async (n) => {
    for (let i = 0; i < 100 && navigations.length < n; i++) await new Promise((r) => setTimeout(r, 20));
    assert.equal(navigations.length, n);
  };
  await until(1);
  assert.deepEqual(await shown(page), [OPENING, true]);
  await page.clock.runFor(9999);
  assert.equal(navigations.length, 1);
  await page.clock.runFor(1);
  await until(2);
  assert.deepEqual(await shown(page), [OPENING, true]);
  await page.clock.runFor(10000);
  assert.deepEqual(await shown(page), [FAILED, false]);
  assert.equal(page.url(), `${env.local}/index.html`);
  // Retry starts the whole attempt again.
  env.routes.set("norla.app/", (req, res) => {
    res.writeHead(200, { "content-type": "text/html" });
    res.end("<!doctype html><p>site</p>");
  });
  await page.click("#retry");
  await page.waitForURL((u) => u.host === "norla.app");
  await page.context().close();
});

test("a site that refuses the connection", async () => {
  const closed = await new Promise((resolve) => {
    const s = net.createServer().listen(0, "127.0.0.1", () => {
      const { port } = s.address();
      s.close(() => resolve(port));
    });
  });
  const refusing = await startEnvironment({ siteAt: closed });
  try {
    serveUi(refusing);
    const page = await loadingPage(refusing);
    await page.waitForFunction(() => !document.getElementById("retry").hidden);
    assert.deepEqual(await shown(page), [FAILED, false]);
    // Retry shows the opening state again while the attempt runs.
    await page.evaluate(() => {
      window.__states = [];
      new MutationObserver(() => window.__states.push([document.getElementById("msg").textContent,
        document.getElementById("retry").hidden])).observe(document.body, { subtree: true, childList: true, attributes: true });
    });
    await page.click("#retry");
    await page.waitForFunction(() => window.__states.length > 0 && !document.getElementById("retry").hidden);
    assert.deepEqual((await page.evaluate(() => window.__states))[0], [OPENING, true]);
    assert.deepEqual(await shown(page), [FAILED, false]);
  } finally {
    await refusing.stop();
  }
});

test("the loading page's colours, light and dark", async () => {
  env.routes.set("norla.app/", () => {});
  const page = await loadingPage();
  const colours = () => page.evaluate(() => {
    const b = getComputedStyle(document.body);
    const r = getComputedStyle(document.getElementById("retry"));
    return [b.backgroundColor, b.color, r.backgroundColor, r.color];
  });
  assert.deepEqual(await colours(), ["rgb(252, 252, 250)", "rgb(38, 37, 34)", "rgb(196, 218, 98)", "rgb(14, 14, 14)"]);
  await page.emulateMedia({ colorScheme: "dark" });
  assert.deepEqual(await colours(), ["rgb(27, 27, 26)", "rgb(242, 241, 238)", "rgb(196, 218, 98)", "rgb(14, 14, 14)"]);
  assert.equal(await page.evaluate(() => window.__NORLA_START__), `${SITE}/`);
  await page.context().close();
});
