import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { SITE, html, startEnvironment } from "./lib/harness.mjs";

let env;
before(async () => {
  env = await startEnvironment();
});
after(() => env?.stop());

const globals = () => ({
  start: window.__NORLA_START__,
  desktop: window.__NORLA_DESKTOP__,
  os: window.__NORLA_DESKTOP_OS__,
  find: typeof window.__norlaFind,
});

test("start values by origin, and nothing inside frames", async () => {
  env.routes.set("norla.app/onboarding", html(
    '<iframe id="same" src="/terms-and-conditions"></iframe><iframe id="other" src="https://evil.example/f"></iframe>'));
  const page = await env.newPage();
  const cases = [
    [`${env.local}/index.html`, { start: `${SITE}/`, desktop: undefined, os: undefined, find: "object" }],
    [`${SITE}/onboarding`, { start: `${SITE}/`, desktop: "0.6.0", os: "linux", find: "object" }],
    ["https://evil.example/", { start: `${SITE}/`, desktop: undefined, os: undefined, find: "object" }],
    ["https://app.norla.app/", { start: `${SITE}/`, desktop: undefined, os: undefined, find: "object" }],
  ];
  for (const [url, expected] of cases) {
    await page.goto(url);
    assert.deepEqual(await page.evaluate(globals), expected, url);
  }
  await page.goto(`${SITE}/onboarding`);
  const none = { start: undefined, desktop: undefined, os: undefined, find: "undefined" };
  const frames = page.frames().filter((f) => f !== page.mainFrame());
  assert.equal(frames.length, 2);
  for (const frame of frames) {
    await frame.waitForLoadState();
    assert.deepEqual(await frame.evaluate(globals), none, frame.url());
    assert.equal(await frame.evaluate(() => typeof window.__norlaDownloadDone), "undefined");
  }
  await page.context().close();
});

test("link clicks: other origins become window.open, the rest is left to the page", async () => {
  const links = {
    other: '<a id="other" href="https://evil.example/x?q=1#f">x</a>',
    span: '<a href="https://evil.example/s"><span id="span">in a span</span></a>',
    http: '<a id="http" href="http://norla.app/plain">http</a>',
    sub: '<a id="sub" href="https://api.norla.app/">sub</a>',
    same: '<a id="same" href="https://norla.app/privacy-policy">same</a>',
    relative: '<a id="relative" href="/cookie-policy">relative</a>',
    blank: '<a id="blank" href="https://evil.example/b" target="_blank">blank</a>',
    download: '<a id="download" href="https://evil.example/d" download>download</a>',
    mailto: '<a id="mailto" href="mailto:a@evil.example">mail</a>',
    prevented: '<a id="prevented" href="https://evil.example/p" onclick="event.preventDefault()">p</a>',
    invalid: '<a id="invalid" href="https://exa mple[/">invalid</a>',
    nohref: '<a id="nohref">no href</a>',
    // In SVG, href and target are SVGAnimatedString objects, not text.
    svg: '<svg width="200" height="120">' +
      '<a href="https://evil.example/svg"><text id="svg" x="5" y="15">svg</text></a>' +
      '<a xlink:href="https://evil.example/xlink"><text id="xlink" x="5" y="35">xlink</text></a>' +
      '<a href="https://evil.example/svgblank" target="_blank"><text id="svgblank" x="5" y="55">blank</text></a>' +
      '<a href="/privacy-policy"><text id="svgsame" x="5" y="75">same</text></a>' +
      '<a href="mailto:a@evil.example"><text id="svgmailto" x="5" y="95">mail</text></a>' +
      '<a target="_top" href="https://evil.example/svgtop"><text id="svgtop" x="5" y="115">top</text></a></svg>',
  };
  env.routes.set("norla.app/onboarding/links", html(Object.values(links).join("<br>")));
  const page = await env.newPage();
  await page.goto(`${SITE}/onboarding/links`);
  await page.evaluate(() => {
    window.__log = [];
    window.open = (url, target) => window.__log.push(["open", url, target]);
    // Runs after the document's listener; keeps every click from navigating.
    window.addEventListener("click", (e) => {
      window.__log.push(["page", e.defaultPrevented]);
      e.preventDefault();
    });
  });
  const take = () => page.evaluate(() => window.__log.splice(0));
  const opened = (url) => [["open", url, "_blank"], ["page", true]];
  const left = [["page", false]];
  const prevented = [["page", true]];
  const cases = [
    ["other", {}, opened("https://evil.example/x?q=1#f")],
    ["span", {}, opened("https://evil.example/s")],
    ["other", { modifiers: ["Control"] }, opened("https://evil.example/x?q=1#f")],
    ["other", { modifiers: ["Shift"] }, opened("https://evil.example/x?q=1#f")],
    ["http", {}, opened("http://norla.app/plain")],
    ["sub", {}, opened("https://api.norla.app/")],
    ["same", {}, left],
    ["relative", {}, left],
    ["blank", {}, left],
    ["download", {}, left],
    ["mailto", {}, left],
    ["prevented", {}, prevented],
    ["invalid", {}, left],
    ["nohref", {}, left],
    ["svg", {}, opened("https://evil.example/svg")],
    ["xlink", {}, opened("https://evil.example/xlink")],
    ["svgtop", {}, opened("https://evil.example/svgtop")],
    ["svgblank", {}, left],
    ["svgsame", {}, left],
    ["svgmailto", {}, left],
  ];
  for (const [id, options, expected] of cases) {
    await page.click(`#${id}`, options);
    assert.deepEqual(await take(), expected, `${id} ${JSON.stringify(options)}`);
  }
  // A click with another button is not the main button's click.
  await page.$eval("#other", (a) =>
    a.dispatchEvent(new MouseEvent("click", { bubbles: true, cancelable: true, button: 1 })));
  assert.deepEqual(await take(), left);
  await page.context().close();
});

test("an intercepted link raises a new-window request and leaves the page in place", async () => {
  env.routes.set("norla.app/onboarding/one", html('<a id="go" href="https://evil.example/away">away</a>'));
  const page = await env.newPage();
  await page.goto(`${SITE}/onboarding/one`);
  const [popup] = await Promise.all([page.waitForEvent("popup"), page.click("#go")]);
  await popup.waitForLoadState();
  assert.equal(popup.url(), "https://evil.example/away");
  assert.equal(page.url(), `${SITE}/onboarding/one`);
  await page.context().close();
});
