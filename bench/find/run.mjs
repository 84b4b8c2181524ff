// Times one search of the find bar (collect + match + paint) on generated
// pages of many blocks, in Chromium. Prints figures; never fails a build.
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

const median = (xs) => [...xs].sort((a, b) => a - b)[Math.floor(xs.length / 2)];

const env = await startEnvironment();
try {
  console.log("find-in-page: one search, median of", RUNS, "runs (ms)");
  console.log("text chars  blocks  query     matches  search  to-next-frame");
  for (const size of SIZES) {
    const { markup, blocks } = body(size);
    env.routes.set(`norla.app/onboarding/bench${size}`, html(markup));
    const page = await env.newPage();
    await page.goto(`${SITE}/onboarding/bench${size}`);
    await page.evaluate(() => window.__norlaFind.open());
    for (const query of ["dolor", "needle1"]) {
      const result = await page.evaluate(async ({ q, runs }) => {
        const input = document.querySelector("norla-find").shadowRoot.querySelector("input");
        const sync = [];
        const frame = [];
        for (let i = 0; i < runs; i++) {
          input.value = "";
          input.dispatchEvent(new Event("input"));
          await new Promise((r) => requestAnimationFrame(() => setTimeout(r, 0)));
          const t0 = performance.now();
          input.value = q;
          input.dispatchEvent(new Event("input"));
          sync.push(performance.now() - t0);
          await new Promise((r) => requestAnimationFrame(() => r()));
          frame.push(performance.now() - t0);
        }
        const count = CSS.highlights.get("norla-find").size;
        return { sync, frame, count };
      }, { q: query, runs: RUNS });
      const chars = await page.evaluate(() => document.body.innerText.length);
      console.log(
        `${String(chars).padStart(10)}  ${String(blocks).padStart(6)}  ${query.padEnd(8)}  ${String(result.count).padStart(7)}` +
        `  ${median(result.sync).toFixed(1).padStart(6)}  ${median(result.frame).toFixed(1).padStart(13)}`);
    }
    await page.context().close();
  }
} finally {
  await env.stop();
}
