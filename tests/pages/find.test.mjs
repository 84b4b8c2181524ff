import assert from "node:assert/strict";
import { after, before, test } from "node:test";
import { html, startEnvironment } from "./lib/harness.mjs";

let env;
before(async () => {
  env = await startEnvironment();
});
after(() => env?.stop());

// A page at the local origin whose body each case replaces.
async function findPage(options = {}) {
  env.routes.set("127.0.0.1/find", html("", "<style>body{margin:0;font:16px/20px sans-serif}</style>"));
  const page = await env.newPage(options);
  await page.goto(`${env.local}/find`);
  return page;
}
const field = (page) => page.locator("norla-find input");
const setBody = (page, body) => page.evaluate((b) => {
  window.__norlaFind.close();
  document.body.innerHTML = b;
}, body);
const open = (page) => page.evaluate(() => window.__norlaFind.open());
const stepBy = (page, dir) => page.evaluate((d) => window.__norlaFind.step(d), dir);
// Typed searches run in a task of their own; a message posted after them arrives once they ran.
const settle = (page) => page.evaluate(() => new Promise((resolve) => {
  const channel = new MessageChannel();
  channel.port1.onmessage = resolve;
  channel.port2.postMessage(0);
}));
// What the bar shows and what is marked.
const state = async (page) => (await settle(page), page.evaluate(() => {
  const root = document.querySelector("norla-find")?.shadowRoot;
  const all = CSS.highlights.get("norla-find");
  const current = CSS.highlights.get("norla-find-current");
  return {
    count: root?.querySelector(".count").textContent,
    disabled: root ? [...root.querySelectorAll(".prev,.next")].map((b) => b.disabled) : undefined,
    matches: all ? [...all].map((r) => r.toString()) : [],
    current: current ? [...current].map((r) => r.toString()) : [],
  };
}));
async function search(page, query) {
  await field(page).fill(query);
  return state(page);
}

test("what a search finds", async (t) => {
  const page = await findPage();
  const visibleNeedle = "<p>needle</p>";
  // [body, query, matches]
  const cases = [
    ["<p>aaaa</p>", "aa", ["aa", "aa"]],
    ["<p>abab</p>", "ab", ["ab", "ab"]],
    ["<p>Hello HELLO hello</p>", "hELLo", ["Hello", "HELLO", "hello"]],
    ["<p>\u0130stanbul istanbul ISTANBUL</p>", "istanbul", ["istanbul"]],
    ["<p>\u0130stanbul istanbul ISTANBUL</p>", "ISTANBUL", ["ISTANBUL"]],
    ["<p>hello <em>world</em></p>", "lo wo", ["lo wo"]],
    ["<p>ab</p><p>cd</p>", "bc", []],
    ["<p>ab</p><p>cd</p>", "b", ["b"]],
    ["<p><span>ab</span><b>cd</b></p>", "bc", ["bc"]],
    ["<div>ab<div>cd</div>ef</div>", "bc", []],
    ["<div>ab<div>cd</div>ef</div>", "de", []],
    ["<p>  spaced   out  </p>", "d   o", ["d   o"]],
    [visibleNeedle +
      "<script>needle</script><style>.needle{}</style><noscript>needle</noscript><textarea>needle</textarea>" +
      "<select><option>needle</option></select><template>needle</template>" +
      '<p style="display:none">needle</p><p style="visibility:hidden">needle</p>' +
      '<p hidden><span>needle</span></p><input value="needle"><iframe srcdoc="<p>needle</p>"></iframe>' +
      '<div id="shadowed"></div>', "needle", ["needle"]],
  ];
  for (const [body, query, matches] of cases) {
    await setBody(page, body);
    await page.evaluate(() => {
      document.getElementById("shadowed")?.attachShadow({ mode: "open" }).append("needle");
    });
    await open(page);
    const s = await search(page, query);
    assert.deepEqual(s.matches, matches, `${query} in ${body}`);
  }
  // The cross-node match starts in the first text node and ends in the second.
  await setBody(page, "<p>hello <em>world</em></p>");
  await open(page);
  await search(page, "lo wo");
  assert.deepEqual(await page.evaluate(() => {
    const [r] = CSS.highlights.get("norla-find-current");
    return [r.startContainer.data, r.startOffset, r.endContainer.data, r.endOffset];
  }), ["hello ", 3, "world", 2]);
  await page.context().close();
});

test("count label, buttons, wrap-around and keys", async () => {
  const page = await findPage();
  await setBody(page, "<p>one x</p><p>x two</p><p>x</p><p>x</p><p>x five</p><p>only</p>");
  await open(page);
  assert.deepEqual(await state(page), { count: "", disabled: [true, true], matches: [], current: [] });
  assert.deepEqual((await search(page, "zzz")).count, "No results");
  assert.deepEqual(await search(page, "only"), { count: "1 of 1", disabled: [true, true], matches: ["only"], current: ["only"] });
  assert.deepEqual((await search(page, "X")).count, "1 of 5");
  assert.deepEqual((await state(page)).disabled, [false, false]);
  const counts = [];
  const input = field(page);
  await stepBy(page, 1);
  counts.push((await state(page)).count);
  await input.press("Enter");
  counts.push((await state(page)).count);
  await input.press("Shift+Enter");
  await input.press("Shift+Enter");
  await input.press("Shift+Enter");
  counts.push((await state(page)).count);
  await page.locator("norla-find .next").click();
  counts.push((await state(page)).count);
  await page.locator("norla-find .prev").click();
  await page.locator("norla-find .prev").click();
  counts.push((await state(page)).count);
  await stepBy(page, -1);
  counts.push((await state(page)).count);
  assert.deepEqual(counts, ["2 of 5", "3 of 5", "5 of 5", "1 of 5", "4 of 5", "3 of 5"]);
  await input.press("Escape");
  assert.equal(await page.evaluate(() => !!document.querySelector("norla-find")), false);
  await page.context().close();
});

test("keys typed into the bar never reach the page", async () => {
  const page = await findPage();
  await setBody(page, "<p>find me</p>");
  await page.evaluate(() => {
    window.__keys = [];
    for (const type of ["keydown", "keyup", "keypress"]) {
      document.addEventListener(type, (e) => window.__keys.push(`${type}:${e.key}`));
      window.addEventListener(type, (e) => window.__keys.push(`window ${type}:${e.key}`));
    }
  });
  await open(page);
  await page.evaluate(() => {
    const input = document.querySelector("norla-find").shadowRoot.querySelector("input");
    window.__prevented = [];
    input.addEventListener("keydown", (e) => window.__prevented.push(`${e.key}:${e.defaultPrevented}`));
  });
  await field(page).pressSequentially("me");
  await field(page).press("Enter");
  await field(page).press("Shift+Enter");
  await field(page).press("Escape");
  assert.deepEqual(await page.evaluate(() => window.__keys), []);
  assert.deepEqual(await page.evaluate(() => window.__prevented),
    ["m:false", "e:false", "Enter:true", "Shift:false", "Enter:true", "Escape:true"]);
  await page.keyboard.press("a");
  assert.deepEqual(await page.evaluate(() => window.__keys.length > 0), true, "the page's own keys still arrive");
  await page.context().close();
});

test("open: pre-fill from the selection", async () => {
  const page = await findPage();
  await setBody(page, `<p id="a">  the word  </p><p id="b">second</p><p id="long">${"y".repeat(100)}</p>` +
    `<p id="short">${"z".repeat(99)}</p>`);
  const select = (from, to = from) => page.evaluate(([f, t]) => {
    const r = document.createRange();
    r.setStartBefore(document.getElementById(f).firstChild);
    r.setEndAfter(document.getElementById(t).firstChild);
    getSelection().removeAllRanges();
    getSelection().addRange(r);
  }, [from, to]);
  const cases = [
    ["a", "a", "the word"],
    ["a", "b", "the word"],
    ["long", "long", "the word"],
    ["short", "short", "z".repeat(99)],
    ["b", "b", "second"],
  ];
  for (const [from, to, value] of cases) {
    await page.evaluate(() => window.__norlaFind.close());
    await select(from, to);
    await open(page);
    assert.equal(await field(page).inputValue(), value, `${from}..${to}`);
    assert.deepEqual(await page.evaluate(() => {
      const input = document.querySelector("norla-find").shadowRoot.activeElement;
      return [input?.tagName, input?.selectionStart, input?.selectionEnd === input?.value.length];
    }), ["INPUT", 0, true], "field focused, its text selected");
  }
  await page.context().close();
});

test("step on a closed bar opens it without moving", async () => {
  const page = await findPage();
  await setBody(page, "<p>x</p><p>x</p><p>x</p>");
  await stepBy(page, 1);
  assert.deepEqual(await state(page), { count: "", disabled: [true, true], matches: [], current: [] });
  await search(page, "x");
  await stepBy(page, 1);
  await page.evaluate(() => window.__norlaFind.close());
  await stepBy(page, 1);
  assert.equal((await state(page)).count, "1 of 3", "reopened on the first match");
  await page.context().close();
});

test("page changes re-search after 300 ms, keep the current match, never scroll", async () => {
  const page = await findPage({ clock: true });
  await page.clock.pauseAt(Date.parse("2030-01-01T00:00:00Z"));
  await setBody(page, '<p id="p1">item 1</p><p id="p2">item 2</p><p id="p3">item 3</p><div style="height:3000px"></div>');
  await open(page);
  await search(page, "item");
  await stepBy(page, 1);
  assert.equal((await state(page)).count, "2 of 3");
  await page.evaluate(() => scrollTo(0, 1000));
  const append = (id) => page.evaluate((i) => {
    const p = document.createElement("p");
    p.id = i;
    p.textContent = "item more";
    document.body.prepend(p);
  }, id);
  await append("p0");
  await page.clock.runFor(250);
  await page.evaluate(() => { document.getElementById("p3").append(" and more"); });
  await page.clock.runFor(299);
  assert.equal((await state(page)).count, "2 of 3", "not yet: the last change was 299 ms ago");
  await page.clock.runFor(1);
  const after = await state(page);
  assert.deepEqual([after.count, after.disabled, after.current], ["3 of 4", [false, false], ["item"]]);
  assert.equal(await page.evaluate(() => CSS.highlights.get("norla-find-current").values().next().value
    .startContainer.parentNode.id), "p2", "still item 2");
  await page.evaluate(() => document.getElementById("p2").remove());
  await page.clock.runFor(300);
  assert.equal((await state(page)).count, "3 of 3");
  assert.equal(await page.evaluate(() => CSS.highlights.get("norla-find-current").values().next().value
    .startContainer.parentNode.id), "p3", "the match after the removed one");
  assert.equal(await page.evaluate(() => scrollY), 1000);
  // Closed: changes no longer search.
  await page.evaluate(() => window.__norlaFind.close());
  await append("p4");
  await page.clock.runFor(1000);
  assert.equal(await page.evaluate(() => CSS.highlights.size), 0);
  await page.context().close();
});

test("a match is scrolled to only when it is out of the margins", async (t) => {
  const page = await findPage();
  const height = await page.evaluate(() => innerHeight);
  const marks = [100, 680, 690, 1000, 3000];
  const body = marks.map((y) => `<p style="position:absolute;margin:0;top:${y}px;line-height:20px">m${y}</p>`).join("") +
    '<div style="height:5000px"></div>' +
    '<div id="box" style="position:absolute;top:200px;left:300px;height:300px;width:200px;overflow:auto">' +
    '<div style="height:800px"></div><p style="margin:0;line-height:20px">inbox</p><div style="height:800px"></div></div>';
  await setBody(page, body);
  await open(page);
  const top = (text) => page.evaluate((q) => {
    const [r] = CSS.highlights.get("norla-find-current");
    return [Math.round(r.getBoundingClientRect().top), r.toString() === q];
  }, text);
  // [scroll first, query, the match's top afterwards]
  const cases = [
    [0, "m100", 100],
    [0, "m680", 680],
    [0, "m690", height / 2],
    [0, "m1000", height / 2],
    [990, "m1000", height / 2],
    [949, "m1000", height / 2],
    [940, "m1000", 60],
  ];
  for (const [y, query, expected] of cases) {
    await t.test(`${query} after scrolling to ${y}`, async () => {
      await field(page).fill("");
      await page.evaluate((s) => scrollTo(0, s), y);
      await search(page, query);
      assert.deepEqual(await top(query), [expected, true]);
    });
  }
  await t.test("inside a scroll box only the box moves", async () => {
    await field(page).fill("");
    await page.evaluate(() => scrollTo(0, 0));
    await search(page, "inbox");
    const [boxTop, boxScroll, matchTop, windowScroll] = await page.evaluate(() => {
      const box = document.getElementById("box");
      const [r] = CSS.highlights.get("norla-find-current");
      return [box.getBoundingClientRect().top, box.scrollTop, r.getBoundingClientRect().top, scrollY];
    });
    assert.equal(windowScroll, 0);
    assert.ok(boxScroll > 0);
    assert.equal(Math.round(matchTop), boxTop + 150);
  });
  await page.context().close();
});

test("close removes every mark; reopening starts at the first match below the top", async () => {
  const page = await findPage();
  const rows = Array.from({ length: 6 }, (_, i) => `<p style="margin:0;height:200px">row ${i}</p>`).join("");
  await setBody(page, `${rows}<div style="height:2000px"></div>`);
  await open(page);
  await search(page, "row");
  await stepBy(page, 1);
  assert.equal(await page.evaluate(() => CSS.highlights.size), 2);
  await page.evaluate(() => window.__norlaFind.close());
  assert.deepEqual(await page.evaluate(() => [CSS.highlights.size, !!document.querySelector("norla-find")]), [0, false]);
  await page.evaluate(() => window.__norlaFind.close()); // closing twice is harmless
  await page.evaluate(() => scrollTo(0, 350)); // the texts of rows 0 and 1 are above the window
  await open(page);
  const s = await state(page);
  assert.equal(await field(page).inputValue(), "row");
  assert.equal(s.count, "3 of 6");
  await page.context().close();
});

test("without highlight support the current match is the selection", async () => {
  for (const missing of ["delete window.Highlight;", "delete CSS.highlights;"]) {
    const page = await findPage({ first: missing });
    await setBody(page, "<p>alpha beta</p><p>beta gamma</p>");
    await open(page);
    const selection = () => page.evaluate(() => {
      const r = getSelection().getRangeAt(0);
      return [r.toString(), r.startContainer.data];
    });
    const count = () => page.evaluate(() =>
      document.querySelector("norla-find").shadowRoot.querySelector(".count").textContent);
    await field(page).fill("beta");
    await settle(page);
    assert.deepEqual(await selection(), ["beta", "alpha beta"], missing);
    await stepBy(page, 1);
    assert.deepEqual([await selection(), await count()], [["beta", "beta gamma"], "2 of 2"], missing);
    await field(page).press("Enter");
    assert.deepEqual([await selection(), await count()], [["beta", "alpha beta"], "1 of 2"], missing);
    await page.context().close();
  }
});

test("the bar's parts and looks", async () => {
  const page = await findPage();
  await setBody(page, "<p>look</p>");
  await page.evaluate(() => document.documentElement.classList.add("dark"));
  await open(page);
  const parts = await page.evaluate(() => {
    const host = document.querySelector("norla-find");
    const root = host.shadowRoot;
    const attrs = (e, names) => names.map((n) => e.getAttribute(n));
    const hs = getComputedStyle(host);
    const bar = root.querySelector(".bar");
    return {
      last: document.body.lastElementChild === host,
      host: [hs.position, hs.top, hs.right, hs.zIndex],
      bar: [bar.getAttribute("role"), bar.classList.contains("dark"), getComputedStyle(bar).backgroundColor],
      input: attrs(root.querySelector("input"), ["placeholder", "aria-label", "spellcheck", "autocomplete"]),
      count: attrs(root.querySelector("span.count"), ["aria-live"]),
      buttons: [...root.querySelectorAll("button")].map((b) =>
        [b.className, b.title, b.getAttribute("aria-label"), b.querySelector("svg path").getAttribute("d")]),
      highlightStyle: [...document.head.querySelectorAll("style")].map((s) => s.textContent)
        .filter((t) => t.includes("::highlight")).join(""),
    };
  });
  assert.deepEqual(parts, {
    last: true,
    host: ["fixed", "12px", "16px", "2147483647"],
    bar: ["search", true, "rgb(38, 38, 38)"],
    input: ["Find in page", "Find in page", "false", "off"],
    count: ["polite"],
    buttons: [
      ["prev", "Previous (Shift+Enter)", "Previous match", "M4 10l4-4 4 4"],
      ["next", "Next (Enter)", "Next match", "M4 6l4 4 4-4"],
      ["close", "Close (Esc)", "Close find", "M4.5 4.5l7 7M11.5 4.5l-7 7"],
    ],
    highlightStyle: "::highlight(norla-find){background-color:#fde68a;color:#1a1a1a}" +
      "::highlight(norla-find-current){background-color:#f59e0b;color:#1a1a1a}",
  });
  // The colour scheme is decided at each open.
  await page.evaluate(() => {
    window.__norlaFind.close();
    document.documentElement.classList.remove("dark");
    window.__norlaFind.open();
  });
  assert.equal(await page.evaluate(() =>
    document.querySelector("norla-find").shadowRoot.querySelector(".bar").className), "bar");
  await page.context().close();
});

// Every range the page ever marks, by the highlight it went into.
const RECORD_MARKS = `
  window.__marked = [];
  const add = Highlight.prototype.add;
  Highlight.prototype.add = function (r) {
    window.__marked.push(r.toString());
    return add.call(this, r);
  };
`;

test("typing paints only the current query's matches", async () => {
  const page = await findPage({ first: RECORD_MARKS });
  const rows = Array.from({ length: 40 }, (_, i) => `<p>no nap in ${i}: needle and Needle</p>`).join("");
  await setBody(page, rows);
  await open(page);
  // Keys that arrive before their search has run are merged: no out-of-date search paints.
  await page.evaluate(() => {
    window.__marked = [];
    const input = document.querySelector("norla-find").shadowRoot.querySelector("input");
    for (const c of "needle") {
      input.value += c;
      input.dispatchEvent(new Event("input"));
    }
  });
  let s = await state(page);
  assert.equal(s.count, "1 of 80");
  assert.deepEqual([...new Set(await page.evaluate(() => window.__marked.map((t) => t.toLowerCase())))], ["needle"]);
  assert.equal(s.matches.length, 80);
  // Typed at a person's pace, each search replaces the marks of the one before.
  await field(page).fill("");
  for (const delay of [0, 60, 150]) {
    await field(page).fill("");
    await field(page).pressSequentially("needle", { delay });
    s = await state(page);
    assert.equal(s.count, "1 of 80", `keys ${delay} ms apart`);
    assert.deepEqual(new Set(s.matches.map((t) => t.toLowerCase())), new Set(["needle"]));
    assert.equal(s.matches.length, 80);
    assert.deepEqual(s.current, ["needle"]);
  }
  // Enter right after a key moves on from that key's search.
  await field(page).press("Backspace");
  await field(page).press("e");
  await field(page).press("Enter");
  assert.equal((await state(page)).count, "2 of 80");
  await page.context().close();
});

test("a grown query finds what a fresh search finds", async () => {
  const page = await findPage();
  // [body, the queries typed one after another, the counts]
  const cases = [
    ["<p>aaab aab</p>", ["a", "aa", "aab"], ["1 of 5", "1 of 2", "1 of 2"]],
    ["<p>ababa</p>", ["ab", "aba", "abab"], ["1 of 2", "1 of 1", "1 of 1"]],
    ["<p>xx xx</p>", ["x", "xx", "xxx"], ["1 of 4", "1 of 2", "No results"]],
    ["<p>Needle nEEDLE</p>", ["n", "ne", "nee", "needle", "needles"], ["1 of 2", "1 of 2", "1 of 2", "1 of 2", "No results"]],
  ];
  for (const [body, queries, counts] of cases) {
    await setBody(page, body);
    await open(page);
    const seen = [];
    for (const q of queries) seen.push((await search(page, q)).count);
    assert.deepEqual(seen, counts, body);
  }
  await page.context().close();
});

test("the collected text is not reused once the page changed", async () => {
  const page = await findPage({ clock: true });
  await page.clock.pauseAt(Date.parse("2030-01-01T00:00:00Z"));
  await setBody(page, '<p id="a">apple one</p><p id="b">apple two</p><p id="c" style="display:none">apple three</p>');
  await open(page);
  assert.equal((await search(page, "apple")).count, "1 of 2");
  // [change, next query, count] — each case before the 300 ms re-search.
  const cases = [
    [() => document.getElementById("c").removeAttribute("style"), "apple", "1 of 3"],
    [() => document.getElementById("a").setAttribute("hidden", ""), "appl", "1 of 2"],
    [() => { document.getElementById("b").firstChild.data = "pear two"; }, "app", "1 of 1"],
    [() => document.body.insertAdjacentHTML("afterbegin", "<p>apple zero</p>"), "ap", "1 of 2"],
    [() => document.head.insertAdjacentHTML("beforeend", "<style>#c{display:none}</style>"), "a", "1 of 2"],
  ];
  for (const [change, query, expected] of cases) {
    await page.evaluate(change);
    await search(page, "");
    assert.equal((await search(page, query)).count, expected, String(change));
  }
  await page.context().close();
});

test("marks cover the matches in view, follow scrolling and keep the order exact", async () => {
  const page = await findPage();
  const n = 3000;
  await setBody(page, Array.from({ length: n }, (_, i) => `<p style="margin:0">m${i} needle</p>`).join(""));
  await open(page);
  assert.equal((await search(page, "needle")).count, `1 of ${n}`);
  // Every match that intersects the window is marked; far-off ones are not.
  const coverage = () => page.evaluate(async () => {
    await new Promise((r) => requestAnimationFrame(() => requestAnimationFrame(r)));
    const marked = new Set([...CSS.highlights.get("norla-find")].map((r) => r.startContainer));
    const missing = [];
    for (const p of document.querySelectorAll("p")) {
      const rect = p.getBoundingClientRect();
      if (rect.bottom > 0 && rect.top < innerHeight && !marked.has(p.firstChild)) missing.push(p.textContent);
    }
    return { missing, marked: marked.size };
  });
  for (const y of [0, 30000, 59000, 1000]) {
    await page.evaluate((s) => scrollTo(0, s), y);
    const c = await coverage();
    assert.deepEqual(c.missing, [], `scrolled to ${y}`);
    assert.ok(c.marked < n / 4, `only matches near the view are marked (${c.marked})`);
  }
  // Previous from the first wraps to the last, which is scrolled to and marked with its neighbours.
  const current = () => page.evaluate(() => [...CSS.highlights.get("norla-find-current")][0].startContainer.data);
  await field(page).press("Shift+Enter");
  assert.deepEqual([(await state(page)).count, await current()], [`${n} of ${n}`, `m${n - 1} needle`]);
  assert.deepEqual((await coverage()).missing, []);
  await field(page).press("Enter");
  await field(page).press("Enter");
  assert.deepEqual([(await state(page)).count, await current()], [`2 of ${n}`, "m1 needle"]);
  // A search with no current match to keep starts at the first match below the window's top.
  await page.evaluate(() => scrollTo(0, 20000 + 5));
  await page.evaluate(() => window.__norlaFind.close());
  const first = await page.evaluate(() => document.elementFromPoint(5, 1).textContent);
  await open(page);
  assert.deepEqual([(await state(page)).count, await current()], [`${Number(first.match(/\d+/)[0]) + 1} of ${n}`, first]);
  await page.context().close();
});
