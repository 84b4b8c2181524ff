// Times the find bar's searches (collect + match + paint) on generated pages
// of many blocks, in Chromium. Prints figures; never fails a build.
import { SITE, html, startEnvironment } from "../../tests/pages/lib/harness.mjs";

const SIZES = [10_000, 100_000, 1_000_000];
const RUNS = 7;
const WORDS = "lorem ipsum dolor sit amet consectetur adipiscing elit sed do eiusmod tempor incididunt".split(" ");

// Paragraphs of about 200 characters, some words emphasised, a heading every 20.
function body(chars) {
  const parts = [];
  let total = 0;
  let n = 0;
  while (total < chars) {
    const words = [];
    let len = 0;
    for (let i = 0; len < 200; i++) {
      const w = WORDS[(n * 7 + i) % WORDS.length];
      words.push(i % 9 === 4 ? `<em>${w}</em>` : w);
      len += w.length + 1;
    }
    parts.push(n % 20 === 0 ? `<h2>section ${n}</h2>` : "", `<p>${words.join(" ")} needle${n}</p>`);
    total += len + 8;
    n++;
  }
  return { markup: parts.join(""), blocks: n };
}

// In the page: resolves at the count label's next change (a deferred search
// changes it in a later task). Made before the key, so a change during it counts.
const NEXT_COUNT = `window.nextCount = (label) => new Promise((resolve) => {
  const watch = new MutationObserver(() => {
    watch.disconnect();
    resolve();
  });
  watch.observe(label, { childList: true, characterData: true, subtree: true });
});`;

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const env = await startEnvironment();
try {
  console.log("find-in-page: one search, median of", RUNS, "runs (ms)");
  console.log("text chars  blocks  query     matches  count-shown  to-next-frame");
  for (const size of SIZES) {
    const { markup, blocks } = body(size);
    env.routes.set(`norla.app/onboarding/bench${size}`, html(markup));
    const page = await env.newPage({ first: NEXT_COUNT });
    await page.goto(`${SITE}/onboarding/bench${size}`);
    await page.evaluate(() => window.__norlaFind.open());
    for (const query of ["dolor", "needle1"]) {
      const result = await page.evaluate(async ({ q, runs }) => {
        const root = document.querySelector("norla-find").shadowRoot;
        const input = root.querySelector("input");
        const label = root.querySelector(".count");
        const sync = [];
        const frame = [];
        for (let i = 0; i < runs; i++) {
          input.value = "";
          input.dispatchEvent(new Event("input"));
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          const shown = nextCount(label);
          const t0 = performance.now();
          input.value = q;
          input.dispatchEvent(new Event("input"));
          await shown;
          sync.push(performance.now() - t0);
          await new Promise((r) => requestAnimationFrame(() => r()));
          frame.push(performance.now() - t0);
        }
        return { sync, frame, count: label.textContent.replace(/^\d+ of /, "") };
      }, { q: query, runs: RUNS });
      const chars = await page.evaluate(() => document.body.innerText.length);
      console.log(
        `${String(chars).padStart(10)}  ${String(blocks).padStart(6)}  ${query.padEnd(8)}  ${String(result.count).padStart(7)}` +
        `  ${median(result.sync).toFixed(1).padStart(11)}  ${median(result.frame).toFixed(1).padStart(13)}`);
    }
    await page.context().close();
  }

  // "needle" typed key by key on a 1 MB page with about 18 000 matches, the
  // bar opened half a second before: per key, the time until the count shows
  // the key's result and until the frame after it.
  const { markup } = ((chars) => {
    const parts = [];
    let total = 0;
    for (let n = 0; total < chars; n++) {
      const line = Array.from({ length: 25 }, (_, i) => (i % 8 === 3 ? "needle" : WORDS[(n * 7 + i) % WORDS.length]))
        .join(" ");
      parts.push(n % 20 === 0 ? `<h2>section ${n}</h2>` : "", `<p>${line.replace(/^(\S+ \S+)/, "<em>$1</em>")}</p>`);
      total += line.length + 1;
    }
    return { markup: parts.join("") };
  })(1_060_000);
  env.routes.set("norla.app/onboarding/typed", html(markup));
  console.log("\ntyped \"needle\", one key every 150 ms, median of", RUNS, "runs (ms)");
  console.log("key  matches  count-shown  painted");
  const perKey = Array.from({ length: 6 }, () => ({ shown: [], painted: [], count: "" }));
  for (let run = 0; run < RUNS; run++) {
    const page = await env.newPage({ first: NEXT_COUNT });
    await page.goto(`${SITE}/onboarding/typed`);
    await page.evaluate(() => window.__norlaFind.open());
    await page.waitForTimeout(500);
    const keys = await page.evaluate(async () => {
      const root = document.querySelector("norla-find").shadowRoot;
      const input = root.querySelector("input");
      const label = root.querySelector(".count");
      const out = [];
      for (const c of "needle") {
        const counted = nextCount(label);
        const t0 = performance.now();
        input.value += c;
        input.dispatchEvent(new Event("input"));
        await counted;
        const shown = performance.now() - t0;
        // The task after the next frame runs once that frame is painted.
        await new Promise((r) => requestAnimationFrame(() => {
          const ch = new MessageChannel();
          ch.port1.onmessage = r;
          ch.port2.postMessage(0);
        }));
        out.push({ shown, painted: performance.now() - t0, count: label.textContent });
        await new Promise((r) => setTimeout(r, 150));
      }
      return out;
    });
    keys.forEach((k, i) => {
      perKey[i].shown.push(k.shown);
      perKey[i].painted.push(k.painted);
      perKey[i].count = k.count;
    });
    await page.context().close();
  }
  perKey.forEach((k, i) => {
    console.log(`${"needle"[i].padStart(3)}  ${k.count.replace(/^1 of /, "").padStart(7)}  ${median(k.shown).toFixed(1).padStart(11)}` +
      `  ${median(k.painted).toFixed(1).padStart(7)}`);
  });
} finally {
  await env.stop();
}
