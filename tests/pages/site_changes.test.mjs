import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { SITE, composedInitScript, html, startEnvironment } from "./lib/harness.mjs";

let env;
before(async () => {
  env = await startEnvironment();
});
after(() => env?.stop());

const STYLE = 'button:has(img[src*="/downloads/icon-apple-btn.svg"]){display:none!important}' +
  "html.norla-landing body{visibility:hidden!important}";
const YEAR = 31536000;
const T0 = Date.parse("2030-01-01T00:00:00Z");

async function pageAt(url, { session = false, clock = false, initScript, before: first } = {}) {
  const page = await env.newPage({ initScript, clock, first });
  const context = page.context();
  if (session) await context.addCookies([{ name: "refreshToken", value: "r", url: SITE }]);
  if (clock) await context.clock.pauseAt(T0);
  await page.goto(url);
  return page;
}

// Where a page ends up: waits for the expected address, then makes sure it stays.
async function settlesAt(page, expected) {
  const path = () => {
    const u = new URL(page.url());
    return u.pathname + u.search;
  };
  await page.waitForURL((u) => u.pathname + u.search === expected, { timeout: 5000 }).catch(() => {});
  await page.waitForTimeout(150);
  return path();
}

test("nothing happens outside the site's origin", async (t) => {
  const urls = [`${env.local}/`, "https://evil.example/", "https://app.norla.app/"];
  for (const url of urls) {
    await t.test(url, async () => {
      const page = await pageAt(url);
      assert.equal(await settlesAt(page, "/"), "/");
      assert.deepEqual(await page.evaluate(() => ({
        style: [...document.querySelectorAll("style")].length,
        landing: document.documentElement.className,
        cookie: document.cookie,
        done: typeof window.__norlaDownloadDone,
      })), { style: 0, landing: "", cookie: "", done: "undefined" });
      assert.deepEqual(await page.context().cookies(), []);
      await page.context().close();
    });
  }
});

test("the site gets the style and the three cookies", async (t) => {
  const cases = [
    ["0.6.0", "linux", "0.6.0", "linux"],
    ["1.2.3-beta.1+a b", "win/dows", "1.2.3-beta.1%2Ba%20b", "win%2Fdows"],
    ["", "", "1", ""],
  ];
  for (const [version, os, desktop, desktopOs] of cases) {
    await t.test(`version "${version}", os "${os}"`, async () => {
      const page = await pageAt(`${SITE}/onboarding`, { initScript: composedInitScript(version, os) });
      const styles = await page.evaluate(() =>
        [...document.querySelectorAll("style")].map((s) => [s.parentNode.nodeName, s.textContent]));
      assert.deepEqual(styles, [["HTML", STYLE]]);
      const now = Date.now() / 1000;
      const cookies = (await page.context().cookies()).sort((a, b) => a.name.localeCompare(b.name));
      assert.deepEqual(cookies.map((c) => [c.name, c.value]), [
        ["norla_desktop", desktop], ["norla_desktop_os", desktopOs], ["norla_mab_dismissed", "1"],
      ]);
      for (const c of cookies) {
        assert.deepEqual([c.domain, c.path, c.secure, c.httpOnly, c.sameSite], ["norla.app", "/", false, false, "Lax"]);
        assert.ok(Math.abs(c.expires - (now + YEAR)) < 60, `${c.name} lives a year`);
      }
      await page.context().close();
    });
  }
});

test("the apps button is hidden", async () => {
  env.routes.set("norla.app/onboarding/apps", html(
    '<button id="apps"><img src="https://cdn.norla.app/downloads/icon-apple-btn.svg">Get Apps</button>' +
    '<button id="other"><img src="/icon.svg">Other</button>'));
  const page = await pageAt(`${SITE}/onboarding/apps`);
  assert.deepEqual(await page.evaluate(() =>
    ["apps", "other"].map((id) => getComputedStyle(document.getElementById(id)).display)), ["none", "inline-block"]);
  await page.context().close();
});

test("routing of signed-out users", async (t) => {
  const SIGNUP = "/onboarding/signup";
  // [address, with a session, where it ends up]
  const cases = [
    ["/", false, SIGNUP],
    ["/?xredirectUrl=1", false, SIGNUP],
    ["/?redirectUrl=x", false, "/?redirectUrl=x"],
    ["/?redirectUrl=x", true, "/?redirectUrl=x"],
    ["/?a=1&payment_id=2", false, "/?a=1&payment_id=2"],
    ["/?subscription_id=3", false, "/?subscription_id=3"],
    ["/?subscription_id=3", true, "/?subscription_id=3"],
    ["/try", true, "/"],
    ["/try", false, SIGNUP],
    ["/try/x", true, "/"],
    ["/try/x", false, SIGNUP],
    ["/trying", true, "/trying"],
    ["/trying", false, SIGNUP],
    ["/onboarding", false, "/onboarding"],
    ["/onboarding/login", false, "/onboarding/login"],
    ["/terms-and-conditions", false, "/terms-and-conditions"],
    ["/privacy-policy", false, "/privacy-policy"],
    ["/cookie-policy", false, "/cookie-policy"],
    ["/onboardingx", false, SIGNUP],
    ["/privacy-policy/", false, SIGNUP],
    ["/settings", false, SIGNUP],
    ["/settings", true, "/settings"],
  ];
  await Promise.all(cases.map(([address, session, expected]) =>
    t.test(`${address} ${session ? "with" : "without"} a session`, async () => {
      const page = await pageAt(`${SITE}${address}`, { session, clock: true });
      assert.equal(await settlesAt(page, expected), expected);
      // The blank start page and this one: leaving added no entry.
      assert.equal(await page.evaluate(() => history.length), 2);
      await page.context().close();
    })));
});

test("the guest page is stopped before its scripts run", async () => {
  env.routes.set("norla.app/try", html('<script>document.cookie = "guest=1; path=/"</script>'));
  const page = await pageAt(`${SITE}/try`);
  assert.equal(await settlesAt(page, "/onboarding/signup"), "/onboarding/signup");
  assert.ok(!(await page.context().cookies()).some((c) => c.name === "guest"));
  await page.context().close();
});

test("the landing page with a session: hidden, timer restarts at each check", async () => {
  const page = await pageAt(`${SITE}/`, { session: true, clock: true });
  const state = () => page.evaluate(() => [location.pathname + location.search,
    document.documentElement.classList.contains("norla-landing"), getComputedStyle(document.body).visibility]);
  assert.deepEqual(await state(), ["/", true, "hidden"]);
  await page.clock.runFor(3999);
  await page.evaluate(() => history.replaceState(null, "", "/"));
  await page.clock.runFor(3999);
  assert.deepEqual(await state(), ["/", true, "hidden"], "8 s after load but 3999 ms after the last check");
  await page.clock.runFor(1);
  assert.equal(await settlesAt(page, "/onboarding/signup"), "/onboarding/signup");
  await page.context().close();
});

test("the landing page with a session: pushState to the workspace shows the page", async () => {
  const page = await pageAt(`${SITE}/`, { session: true, clock: true });
  await page.clock.runFor(2000);
  const result = await page.evaluate(() => {
    const r = history.pushState({ a: 1 }, "", "/workspace");
    return [r, history.state, document.documentElement.className, getComputedStyle(document.body).visibility];
  });
  assert.deepEqual(result, [undefined, { a: 1 }, "", "visible"]);
  await page.clock.runFor(5000);
  assert.equal(await settlesAt(page, "/workspace"), "/workspace");
  // Back to the landing page through history: checked again, hidden again.
  await page.goBack();
  assert.deepEqual(await page.evaluate(() => document.documentElement.className), "norla-landing");
  await page.context().close();
});

test("download hand-off: the answer says whether the site took it, and the page stays", async (t) => {
  for (const cancel of [true, false]) {
    await t.test(cancel ? "cancelled" : "not cancelled", async () => {
      const page = await pageAt(`${SITE}/onboarding`);
      const cdp = await page.context().newCDPSession(page);
      await cdp.send("Page.enable");
      const requested = [];
      cdp.on("Page.frameRequestedNavigation", (e) => requested.push(e.url));
      const seen = await page.evaluate((c) => {
        const got = [];
        addEventListener("norla:download", (e) => {
          got.push([e.detail, e.cancelable, e.target === window]);
          if (c) e.preventDefault();
        });
        // Several downloads ending together: each gets its own answer.
        const answers = ["01", "02", "03"].map((id) => window.__norlaDownloadDone({ id, name: "report.pdf", ok: true }));
        return [got, answers];
      }, cancel);
      const details = ["01", "02", "03"].map((id) => [{ id, name: "report.pdf", ok: true }, true, true]);
      assert.deepEqual(seen, [details, [cancel, cancel, cancel]]);
      await page.waitForTimeout(200);
      assert.deepEqual(requested, []);
      assert.equal(page.url(), `${SITE}/onboarding`);
      await page.context().close();
    });
  }
});

const MAC = `Object.defineProperty(Navigator.prototype, "platform", { get: () => "MacIntel" });
  window.__calls = [];
  window.__norlaInvoke = (cmd, args) => {
    window.__calls.push([cmd, args]);
    return window.__fail ? Promise.reject(new Error("denied")) : Promise.resolve();
  };`;

test("window colour follows the top of the page on macOS only", async (t) => {
  env.routes.set("norla.app/onboarding/colour", html(
    '<header id="top" style="height:40px"></header><main style="height:2000px"></main>',
    "<style>body{margin:0;background:rgb(10, 20, 30)}</style>"));
  await t.test("macOS", async () => {
    const errors = [];
    const page = await pageAt(`${SITE}/onboarding/colour`, { clock: true, before: MAC });
    page.on("pageerror", (e) => errors.push(e));
    const calls = () => page.evaluate(() => window.__calls.splice(0));
    await page.clock.runFor(500);
    assert.deepEqual(await calls(), [], "nothing paints at start");
    const change = (css) => page.evaluate((s) => document.getElementById("top").setAttribute("style", s), css);
    await change("height:40px;background:rgba(0,0,0,.2)"); // too transparent: the body's colour counts
    await change("height:41px;background:rgba(0,0,0,.3)"); // a second trigger within 100 ms
    await page.clock.runFor(99);
    assert.deepEqual(await calls(), []);
    await page.clock.runFor(1);
    const set = (r, g, b) => [["plugin:window|set_background_color", { value: [r, g, b, 255] }]];
    assert.deepEqual(await calls(), set(10, 20, 30));
    await page.evaluate(() => document.documentElement.setAttribute("data-theme", "same"));
    await page.clock.runFor(100);
    assert.deepEqual(await calls(), [], "unchanged colour is not sent again");
    await page.evaluate(() => { window.__fail = true; });
    await change("height:40px;background:rgb(200.4, 99.6, 50)");
    await page.clock.runFor(100);
    assert.deepEqual(await calls(), set(200, 100, 50));
    await page.setViewportSize({ width: 900, height: 700 });
    await page.clock.runFor(100);
    assert.deepEqual(await calls(), [], "a failed call is retried only when the colour changes");
    await page.evaluate(() => document.body.removeChild(document.getElementById("top")));
    await page.evaluate(() => { document.body.style.background = "transparent"; });
    await page.clock.runFor(100);
    assert.deepEqual(await calls(), set(255, 255, 255), "no opaque colour anywhere: white");
    assert.deepEqual(errors, []);
    await page.context().close();
  });
  await t.test("elsewhere", async () => {
    const page = await pageAt(`${SITE}/onboarding/colour`, {
      clock: true, before: MAC.replace('"MacIntel"', '"Win32"'),
    });
    await page.evaluate(() => document.getElementById("top").setAttribute("style", "background:red"));
    await page.setViewportSize({ width: 900, height: 700 });
    await page.clock.runFor(1000);
    assert.deepEqual(await page.evaluate(() => window.__calls), []);
    await page.context().close();
  });
});
