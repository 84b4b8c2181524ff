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
  // Matches are start offsets into the joined text; ranges are made only for
  // the current match and the matches near the viewport, so neither a search
  // nor painting grows with matches far off screen.
  let model = null; // the text model of the matches
  let reusable = false; // nothing on the page changed since `model` was collected
  let stale = false; // the page's text changed since: offsets may no longer fit its nodes
  let matches = [];
  let needle = ""; // the needle of `matches`, folded when the model folds
  let index = -1;
  let current = null; // live range of the current match
  let query = "";
  let observer = null;
  let timer = 0;
  let typed = false; // the field changed since its last search
  let posted = false;
  let allMarks = null;
  let currentMark = null;
  let marked = new Map(); // match index → its range in `allMarks`
  let viewport = null; // intersection observer over the blocks of `model`
  let seen = new Set(); // blocks it last reported near the viewport
  let guessed = new Set(); // blocks measured near since its last report
  let reported = false;
  // Typed searches run in a task of their own, so keys that arrive meanwhile
  // are merged into one search of the latest text.
  const kick = new MessageChannel();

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
    input.addEventListener("input", () => {
      typed = true;
      if (!posted) {
        posted = true;
        kick.port2.postMessage(0);
      }
    });
    kick.port1.onmessage = () => {
      posted = false;
      if (typed && shown()) search(input.value, true);
    };
    if (canHighlight) {
      const s = document.createElement("style");
      s.textContent = HIGHLIGHT_STYLE;
      (document.head || document.documentElement).appendChild(s);
      // One pair of highlights, changed in place: an engine then repaints what
      // a change removes, where swapping in new objects can leave old marks painted.
      allMarks = new Highlight();
      currentMark = new Highlight();
      currentMark.priority = 1;
    }
  };

  // The visible text under the body as one string, a line feed between blocks;
  // `segments` holds each block's spans of that text.
  const collect = () => {
    const m = { nodes: [], starts: [], blocks: [], text: "", segments: new Map() };
    if (document.body) {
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
        if (block !== last && m.text) m.text += "\n";
        last = block;
        const start = m.text.length;
        m.nodes.push(n);
        m.starts.push(start);
        m.blocks.push(block);
        m.text += n.data;
        let spans = m.segments.get(block);
        if (!spans) m.segments.set(block, (spans = []));
        if (spans.length && spans[spans.length - 1] === start) spans[spans.length - 1] = m.text.length;
        else spans.push(start, m.text.length);
      }
    }
    m.lower = m.text.toLowerCase();
    // Lower-casing that changes lengths would shift offsets: match case exactly then.
    m.fold = m.lower.length === m.text.length;
    return m;
  };

  // The node holding an offset; a start binds to the node that begins at it,
  // an end to the node it closes.
  const nodeAt = (offset, isStart) => {
    let lo = 0;
    let hi = model.nodes.length - 1;
    while (lo < hi) {
      const mid = (lo + hi + 1) >> 1;
      if (model.starts[mid] < offset || (isStart && model.starts[mid] === offset)) lo = mid;
      else hi = mid - 1;
    }
    return lo;
  };
  const rangeAt = (i) => {
    const p = matches[i];
    const s = nodeAt(p, true);
    const e = nodeAt(p + needle.length, false);
    const r = document.createRange();
    r.setStart(model.nodes[s], p - model.starts[s]);
    r.setEnd(model.nodes[e], p + needle.length - model.starts[e]);
    return r;
  };
  // The first match at or after an offset.
  const lowerBound = (offset) => {
    let lo = 0;
    let hi = matches.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (matches[mid] < offset) lo = mid + 1;
      else hi = mid;
    }
    return lo;
  };
  const blockOfMatch = (i) => model.blocks[nodeAt(matches[i], true)];

  // Whether occurrences of a text can overlap one another.
  const overlaps = (s) => {
    for (let k = 1; k < s.length; k++) if (s.endsWith(s.slice(0, k))) return true;
    return false;
  };
  // Non-overlapping occurrences, each looked for from the end of the one before.
  const find = (m, q) => {
    const n = m.fold ? q.toLowerCase() : q;
    const hay = m.fold ? m.lower : m.text;
    const found = [];
    if (m === model && needle && n.startsWith(needle) && !overlaps(needle)) {
      // A grown query: its occurrences are among the shorter one's, which are all in `matches`.
      let end = 0;
      for (const p of matches) {
        if (p >= end && hay.startsWith(n, p)) {
          found.push(p);
          end = p + n.length;
        }
      }
    } else {
      for (let p = hay.indexOf(n); p >= 0; p = hay.indexOf(n, p + n.length)) found.push(p);
    }
    return [found, n];
  };

  const adopt = (m) => {
    model = m;
    reusable = true;
    stale = false;
    if (!canHighlight) return;
    viewport?.disconnect();
    seen = new Set();
    guessed = new Set();
    reported = false;
    const io = new IntersectionObserver((entries) => io === viewport && onViewport(entries), { rootMargin: "100%" });
    viewport = io;
    for (const b of m.segments.keys()) if (b) io.observe(b);
  };

  const search = (q, reveal) => {
    typed = false;
    query = q;
    const kept = current;
    let found = [];
    let n = "";
    let m = model;
    if (q) {
      if (!reusable || stale || !m) m = collect();
      [found, n] = find(m, q);
      if (m !== model) adopt(m);
    }
    matches = found;
    needle = n;
    index = -1;
    current = null;
    if (matches.length && kept) {
      try {
        index = firstFrom(kept);
      } catch (_) {
        index = -1;
      }
    }
    if (matches.length && index < 0) index = firstBelowTop();
    if (index >= 0) current = rangeAt(index);
    label();
    if (canHighlight) {
      markAll();
      markCurrent();
    } else if (reveal && current) {
      select(current);
    }
    if (reveal && current && scrollToMatch(current)) guess();
    else if (!reported) guess();
  };

  // The first match whose start is at or after the kept match's (matches are in document order).
  const firstFrom = (kept) => {
    let lo = 0;
    let hi = matches.length;
    while (lo < hi) {
      const mid = (lo + hi) >> 1;
      if (rangeAt(mid).compareBoundaryPoints(Range.START_TO_START, kept) >= 0) hi = mid;
      else lo = mid + 1;
    }
    return lo < matches.length ? lo : -1;
  };
  // The first match whose bottom is below the window's top, else the first.
  const firstBelowTop = () => {
    const bottoms = new Map();
    for (let i = 0; i < matches.length; i++) {
      const s = nodeAt(matches[i], true);
      if (s === nodeAt(matches[i] + needle.length, false)) {
        // A match lies within its node's box: a node wholly above the window rules out all its matches.
        let bottom = bottoms.get(s);
        if (bottom === undefined) {
          const r = document.createRange();
          r.selectNodeContents(model.nodes[s]);
          bottom = r.getBoundingClientRect().bottom;
          bottoms.set(s, bottom);
        }
        if (bottom <= 0) continue;
      }
      if (rangeAt(i).getBoundingClientRect().bottom > 0) return i;
    }
    return 0;
  };

  const label = () => {
    count.textContent = !query ? "" : matches.length ? `${index + 1} of ${matches.length}` : "No results";
    prev.disabled = next.disabled = matches.length < 2;
  };
  const select = (range) => {
    const selection = getSelection();
    selection.removeAllRanges();
    selection.addRange(range.cloneRange());
  };

  // Marks: the current match, and every match in a block near the viewport.
  const isNear = (b) => b === null || seen.has(b) || guessed.has(b);
  const show = (b) => {
    const spans = model.segments.get(b);
    if (stale || !spans) return;
    for (let k = 0; k < spans.length; k += 2) {
      for (let i = lowerBound(spans[k]); i < matches.length && matches[i] < spans[k + 1]; i++) {
        if (marked.has(i)) continue;
        const r = rangeAt(i);
        marked.set(i, r);
        allMarks.add(r);
      }
    }
  };
  const unmark = (i) => {
    const r = marked.get(i);
    if (!r) return;
    allMarks.delete(r);
    marked.delete(i);
  };
  const hide = (b) => {
    const spans = model.segments.get(b);
    if (!spans) return;
    for (let k = 0; k < spans.length; k += 2) {
      for (let i = lowerBound(spans[k]); i < matches.length && matches[i] < spans[k + 1]; i++) {
        if (i !== index) unmark(i);
      }
    }
  };
  const markAll = () => {
    if (CSS.highlights.get(NAME) !== allMarks) CSS.highlights.set(NAME, allMarks);
    if (CSS.highlights.get(CURRENT) !== currentMark) CSS.highlights.set(CURRENT, currentMark);
    allMarks.clear();
    marked.clear();
    if (!matches.length) return;
    if (model.segments.has(null)) show(null);
    for (const b of seen) show(b);
    for (const b of guessed) show(b);
  };
  const markCurrent = () => {
    currentMark.clear();
    if (!current) return;
    currentMark.add(current);
    if (!marked.has(index)) {
      marked.set(index, current);
      allMarks.add(current);
    }
  };
  // Until the observer reports on the view as it is now, measure the blocks
  // that hold matches, so no match in view waits a frame for its mark.
  const guess = () => {
    if (!canHighlight || stale || !matches.length) return;
    const h = innerHeight;
    const w = innerWidth;
    for (const [b, spans] of model.segments) {
      if (isNear(b)) continue;
      let holds = false;
      for (let k = 0; k < spans.length && !holds; k += 2) {
        const i = lowerBound(spans[k]);
        holds = i < matches.length && matches[i] < spans[k + 1];
      }
      if (!holds) continue;
      const r = b.getBoundingClientRect();
      if (r.bottom >= -h && r.top <= 2 * h && r.right >= -w && r.left <= 2 * w) {
        guessed.add(b);
        show(b);
      }
    }
  };
  const onViewport = (entries) => {
    const before = new Map();
    for (const b of guessed) before.set(b, true);
    for (const e of entries) if (!before.has(e.target)) before.set(e.target, isNear(e.target));
    for (const e of entries) {
      if (e.isIntersecting) seen.add(e.target);
      else seen.delete(e.target);
    }
    guessed.clear();
    reported = true;
    for (const [b, was] of before) {
      const now = isNear(b);
      if (now && !was) show(b);
      else if (was && !now) hide(b);
    }
  };

  // Scrolls a match into view when it is out of the margins; says whether it scrolled.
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
    if (rect.top >= top + 60 && rect.bottom <= bottom - 20) return false;
    (box || document.scrollingElement || document.documentElement)
      .scrollBy({ top: rect.top - (top + bottom) / 2, behavior: "instant" });
    return true;
  };

  const shown = () => !!host && host.isConnected;
  // Media queries can change what is visible.
  const resized = () => {
    reusable = false;
  };

  const open = () => {
    if (!host) build();
    bar.classList.toggle("dark", document.documentElement.classList.contains("dark"));
    if (!shown()) {
      const body = document.body || document.documentElement;
      body.appendChild(host);
      // Any change may change what is visible, so the collected text is not reused after
      // one; changes of the body's text also search again once they have settled.
      observer = new MutationObserver((records) => {
        reusable = false;
        let text = false;
        for (const r of records) {
          if (r.type === "attributes" || !body.contains(r.target)) continue;
          text = true;
          // Added nodes leave the offsets of the matches valid; edits and removals do not.
          if (r.type === "characterData" || r.removedNodes.length) stale = true;
        }
        if (!text) return;
        clearTimeout(timer);
        timer = setTimeout(() => {
          if (query) search(query, false);
        }, 300);
      });
      observer.observe(document.documentElement, { childList: true, subtree: true, characterData: true, attributes: true });
      addEventListener("resize", resized);
    }
    const selected = String(getSelection() || "").trim();
    if (selected && !selected.includes("\n") && selected.length < 100) input.value = selected;
    input.focus();
    input.select();
    search(input.value, true);
    // Collect ahead of the first key while the user reads the bar.
    if (!input.value) {
      requestAnimationFrame(() => setTimeout(() => {
        if (shown() && !reusable) adopt(collect());
      }, 0));
    }
  };

  const step = (dir) => {
    if (!shown()) return open();
    // A typed search still waiting for its task runs first; then offsets that no longer fit the page are renewed.
    if (typed) search(input.value, true);
    else if (!matches.length) return search(input.value, true);
    if (matches.length && stale) search(query, false);
    const n = matches.length;
    if (!n) return;
    const was = index;
    index = (((index + dir) % n) + n) % n;
    current = marked.get(index) || rangeAt(index);
    label();
    if (canHighlight) {
      if (was !== index && !isNear(blockOfMatch(was))) unmark(was);
      markCurrent();
    } else {
      select(current);
    }
    if (scrollToMatch(current)) guess();
  };

  const close = () => {
    if (!shown()) return;
    observer.disconnect();
    clearTimeout(timer);
    removeEventListener("resize", resized);
    host.remove();
    typed = false;
    matches = [];
    needle = "";
    index = -1;
    current = null;
    model = null;
    reusable = false;
    stale = false;
    viewport?.disconnect();
    viewport = null;
    marked = new Map();
    seen = new Set();
    guessed = new Set();
    if (canHighlight) {
      allMarks.clear();
      currentMark.clear();
      CSS.highlights.delete(NAME);
      CSS.highlights.delete(CURRENT);
    }
  };

  window.__norlaFind = { open, step, close };
})()
