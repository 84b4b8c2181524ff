(() => {
  if (window.top !== window) return;
  const NAME = "norla-find";
  const CURRENT = "norla-find-current";
  const SKIP = "script, style, noscript, textarea, select, option, template";
  const canHighlight = typeof Highlight === "function" && typeof CSS !== "undefined" && !!CSS.highlights;
  const BAR_STYLE =
    ":host{all:initial;position:fixed;top:12px;right:16px;z-index:2147483647}" +
    ".bar{display:flex;flex-direction:row;align-items:center;gap:2px;padding:4px 4px 4px 10px;" +
    'font:13px/1.2 -apple-system,BlinkMacSystemFont,"Segoe UI",sans-serif;background:#fff;color:#1a1a1a;' +
    "border:1px solid #e5e5e3;border-radius:10px;box-shadow:0 4px 16px rgba(0,0,0,.12)}" +
    ".bar.dark{background:#262626;color:#f5f5f5;border-color:#3a3a3a}" +
    "input{width:200px;border:none;outline:none;background:transparent;color:inherit;font:inherit;padding:4px 0}" +
    ".count{min-width:56px;text-align:right;padding-right:4px;opacity:.55;font-variant-numeric:tabular-nums}" +
    "button{display:grid;place-items:center;width:26px;height:26px;padding:0;border:none;border-radius:6px;" +
    "background:transparent;color:inherit;cursor:pointer}" +
    "button:hover{background:rgba(127,127,127,.15)}" +
    "button:disabled{opacity:.35;cursor:default;background:transparent}";
  const HIGHLIGHT_STYLE =
    "::highlight(norla-find){background-color:#fde68a;color:#1a1a1a}" +
    "::highlight(norla-find-current){background-color:#f59e0b;color:#1a1a1a}";

  let host = null;
  let bar = null;
  let input = null;
  let count = null;
  let prev = null;
  let next = null;
  let ranges = [];
  let index = -1;
  let query = "";
  let observer = null;
  let timer = 0;

  // Built with DOM calls rather than markup so pages that enforce trusted types still get a bar.
  const element = (tag, attrs, parent) => {
    const e = document.createElement(tag);
    for (const k of Object.keys(attrs)) e.setAttribute(k, attrs[k]);
    parent.appendChild(e);
    return e;
  };
  const button = (cls, title, label, path, action) => {
    const b = element("button", { type: "button", class: cls, title, "aria-label": label }, bar);
    const ns = "http://www.w3.org/2000/svg";
    const svg = document.createElementNS(ns, "svg");
    const attrs = {
      width: "16", height: "16", viewBox: "0 0 16 16", fill: "none", stroke: "currentColor",
      "stroke-width": "1.5", "stroke-linecap": "round", "stroke-linejoin": "round",
    };
    for (const k of Object.keys(attrs)) svg.setAttribute(k, attrs[k]);
    const p = document.createElementNS(ns, "path");
    p.setAttribute("d", path);
    svg.appendChild(p);
    b.appendChild(svg);
    b.addEventListener("click", action);
    return b;
  };
  const build = () => {
    host = document.createElement(NAME);
    const shadow = host.attachShadow({ mode: "open" });
    element("style", {}, shadow).textContent = BAR_STYLE;
    bar = element("div", { class: "bar", role: "search" }, shadow);
    input = element("input", {
      type: "text", placeholder: "Find in page", "aria-label": "Find in page", spellcheck: "false", autocomplete: "off",
    }, bar);
    count = element("span", { class: "count", "aria-live": "polite" }, bar);
    prev = button("prev", "Previous (Shift+Enter)", "Previous match", "M4 10l4-4 4 4", () => step(-1));
    next = button("next", "Next (Enter)", "Next match", "M4 6l4 4 4-4", () => step(1));
    button("close", "Close (Esc)", "Close find", "M4.5 4.5l7 7M11.5 4.5l-7 7", () => close());
    // The page's own shortcuts never see keys typed into the bar.
    for (const type of ["keydown", "keyup", "keypress"]) {
      input.addEventListener(type, (e) => {
        e.stopPropagation();
        if (type !== "keydown") return;
        if (e.key === "Enter") {
          e.preventDefault();
          step(e.shiftKey ? -1 : 1);
        } else if (e.key === "Escape") {
          e.preventDefault();
          close();
          // The field is gone before its key comes up: keep that key-up from the page too.
          addEventListener("keyup", (up) => up.key === "Escape" && up.stopImmediatePropagation(),
            { capture: true, once: true });
        }
      });
    }
    input.addEventListener("input", () => search(input.value, true));
    if (canHighlight) {
      const s = document.createElement("style");
      s.textContent = HIGHLIGHT_STYLE;
      (document.head || document.documentElement).appendChild(s);
    }
  };

  // The visible text under the body as one string, a line feed between blocks.
  const collect = () => {
    const model = { nodes: [], starts: [], text: "" };
    if (!document.body) return model;
    const visibility = new Map();
    const blocks = new Map();
    const visible = (e) => {
      let v = visibility.get(e);
      if (v === undefined) {
        v = typeof e.checkVisibility === "function"
          ? e.checkVisibility({ visibilityProperty: true })
          : e.getClientRects().length > 0;
        visibility.set(e, v);
      }
      return v;
    };
    const blockOf = (e) => {
      const passed = [];
      let block = null;
      for (let cur = e; cur; cur = cur.parentElement) {
        if (blocks.has(cur)) {
          block = blocks.get(cur);
          break;
        }
        passed.push(cur);
        if (!getComputedStyle(cur).display.startsWith("inline")) {
          block = cur;
          break;
        }
      }
      for (const p of passed) blocks.set(p, block);
      return block;
    };
    const walker = document.createTreeWalker(document.body, NodeFilter.SHOW_TEXT);
    let last;
    for (let n = walker.nextNode(); n; n = walker.nextNode()) {
      const parent = n.parentElement;
      if (!parent || !n.data.trim() || parent.closest(SKIP) || !visible(parent)) continue;
      const block = blockOf(parent);
      if (block !== last && model.text) model.text += "\n";
      last = block;
      model.nodes.push(n);
      model.starts.push(model.text.length);
      model.text += n.data;
    }
    return model;
  };

  // A start binds to the node that begins at it, an end to the node it closes.
  const locate = (model, offset, isStart) => {
    let lo = 0;
    let hi = model.nodes.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (model.starts[mid] < offset || (isStart && model.starts[mid] === offset)) lo = mid;
      else hi = mid - 1;
    }
    return [model.nodes[lo], offset - model.starts[lo]];
  };

  const search = (q, reveal) => {
    query = q;
    const kept = index >= 0 ? ranges[index] : null;
    ranges = [];
    index = -1;
    if (q) {
      const model = collect();
      const lower = model.text.toLowerCase();
      // Lower-casing that changes lengths would shift offsets: match case exactly then.
      const fold = lower.length === model.text.length;
      const haystack = fold ? lower : model.text;
      const needle = fold ? q.toLowerCase() : q;
      for (let p = haystack.indexOf(needle); p >= 0; p = haystack.indexOf(needle, p + needle.length)) {
        const range = document.createRange();
        const [startNode, startOffset] = locate(model, p, true);
        const [endNode, endOffset] = locate(model, p + needle.length, false);
        range.setStart(startNode, startOffset);
        range.setEnd(endNode, endOffset);
        ranges.push(range);
      }
      if (ranges.length && kept) {
        try {
          index = ranges.findIndex((r) => r.compareBoundaryPoints(Range.START_TO_START, kept) >= 0);
        } catch (_) {
          index = -1;
        }
      }
      if (ranges.length && index < 0) {
        index = Math.max(0, ranges.findIndex((r) => r.getBoundingClientRect().bottom > 0));
      }
    }
    paint(reveal);
  };

  const paint = (reveal) => {
    count.textContent = !query ? "" : ranges.length ? `${index + 1} of ${ranges.length}` : "No results";
    prev.disabled = next.disabled = ranges.length < 2;
    const current = index >= 0 ? ranges[index] : null;
    if (canHighlight) {
      // Added one by one: spreading a long match list into the constructor overflows the stack.
      const all = new Highlight();
      for (const r of ranges) all.add(r);
      const cur = new Highlight();
      if (current) cur.add(current);
      cur.priority = 1;
      CSS.highlights.set(NAME, all);
      CSS.highlights.set(CURRENT, cur);
    } else if (reveal && current) {
      const selection = getSelection();
      selection.removeAllRanges();
      selection.addRange(current.cloneRange());
    }
    if (reveal && current) scrollToMatch(current);
  };

  const scrollToMatch = (range) => {
    const rect = range.getBoundingClientRect();
    let box = null;
    for (let e = range.startContainer.parentElement; e && e !== document.body && e !== document.documentElement;
         e = e.parentElement) {
      const overflow = getComputedStyle(e).overflowY;
      if ((overflow === "auto" || overflow === "scroll" || overflow === "overlay") && e.scrollHeight > e.clientHeight) {
        box = e;
        break;
      }
    }
    let top = 0;
    let bottom = window.innerHeight;
    if (box) ({ top, bottom } = box.getBoundingClientRect());
    if (rect.top >= top + 60 && rect.bottom <= bottom - 20) return;
    (box || document.scrollingElement || document.documentElement)
      .scrollBy({ top: rect.top - (top + bottom) / 2, behavior: "instant" });
  };

  const shown = () => !!host && host.isConnected;

  const open = () => {
    if (!host) build();
    bar.classList.toggle("dark", document.documentElement.classList.contains("dark"));
    if (!shown()) {
      const body = document.body || document.documentElement;
      body.appendChild(host);
      observer = new MutationObserver(() => {
        clearTimeout(timer);
        timer = setTimeout(() => {
          if (query) search(query, false);
        }, 300);
      });
      observer.observe(body, { childList: true, subtree: true, characterData: true });
    }
    const selected = String(getSelection() || "").trim();
    if (selected && !selected.includes("\n") && selected.length < 100) input.value = selected;
    input.focus();
    input.select();
    search(input.value, true);
  };

  const step = (dir) => {
    if (!shown()) return open();
    if (!ranges.length) return search(input.value, true);
    const n = ranges.length;
    index = (((index + dir) % n) + n) % n;
    paint(true);
  };

  const close = () => {
    if (!shown()) return;
    observer.disconnect();
    clearTimeout(timer);
    host.remove();
    ranges = [];
    index = -1;
    if (canHighlight) {
      CSS.highlights.delete(NAME);
      CSS.highlights.delete(CURRENT);
    }
  };

  window.__norlaFind = { open, step, close };
})()
