(() => {
  if (window.top !== window || location.origin !== new URL(window.__NORLA_START__).origin) return;
  // Some engines run this before the root element exists; what needs it waits for it.
  const withRoot = (fn) => {
    if (document.documentElement) return fn(document.documentElement);
    const watch = new MutationObserver(() => {
      if (!document.documentElement) return;
      watch.disconnect();
      fn(document.documentElement);
    });
    watch.observe(document, { childList: true });
  };
  let landing = false;
  const markLanding = () => document.documentElement?.classList.toggle("norla-landing", landing);

  const style = document.createElement("style");
  style.textContent =
    'button:has(img[src*="/downloads/icon-apple-btn.svg"]){display:none!important}' +
    "html.norla-landing body{visibility:hidden!important}";
  withRoot((root) => {
    root.appendChild(style);
    markLanding();
  });

  const tail = "; path=/; max-age=31536000; samesite=lax";
  try {
    document.cookie = "norla_mab_dismissed=1" + tail;
  } catch (_) {}
  try {
    document.cookie = "norla_desktop=" + encodeURIComponent(window.__NORLA_DESKTOP__ || "1") + tail;
    document.cookie = "norla_desktop_os=" + encodeURIComponent(window.__NORLA_DESKTOP_OS__ || "") + tail;
  } catch (_) {}

  // The site shows its own toast by cancelling the event; true tells the app so,
  // and otherwise the app notifies.
  window.__norlaDownloadDone = (detail) => {
    const event = new CustomEvent("norla:download", { detail, cancelable: true });
    return !window.dispatchEvent(event);
  };

  // The macOS title bar shows the window colour: keep it in step with the top of the page.
  if (String(navigator.platform).includes("Mac")) {
    const opaque = (el) => {
      for (; el; el = el.parentElement) {
        const n = getComputedStyle(el).backgroundColor.match(/[\d.]+/g);
        if (n && (n.length < 4 || Number(n[3]) > 0.5)) return n.slice(0, 3).map((x) => Math.round(Number(x)));
      }
      return null;
    };
    let lastKey = null;
    let queued = false;
    const paint = () => {
      if (!document.body || typeof window.__norlaInvoke !== "function") return;
      const c = opaque(document.elementFromPoint(window.innerWidth / 2, 1)) || opaque(document.body) || [255, 255, 255];
      const key = c.join(",");
      if (key === lastKey) return;
      lastKey = key;
      try {
        Promise.resolve(window.__norlaInvoke("plugin:window|set_background_color", { value: [c[0], c[1], c[2], 255] }))
          .catch(() => {});
      } catch (_) {}
    };
    const schedule = () => {
      if (queued) return;
      queued = true;
      setTimeout(() => {
        queued = false;
        paint();
      }, 100);
    };
    withRoot((root) => new MutationObserver(schedule).observe(root, {
      childList: true,
      subtree: true,
      attributes: true,
      attributeFilter: ["class", "style", "data-theme"],
    }));
    window.addEventListener("resize", schedule);
    matchMedia("(prefers-color-scheme: dark)").addEventListener("change", schedule);
  }

  // Signed-out users never see the landing page or guest mode: they go to sign-up.
  const SIGNUP = "/onboarding/signup";
  const LANDING_MS = 4000;
  let landingTimer = 0;
  const leave = (to) => {
    window.stop(); // the guest page would start a guest session on load
    location.replace(to);
  };
  const check = () => {
    const path = location.pathname;
    landing = path === "/" && !/[?&](redirectUrl|payment_id|subscription_id)=/.test(location.search);
    markLanding();
    clearTimeout(landingTimer);
    const session = /(^|; )refreshToken=/.test(document.cookie);
    if (/^\/try(\/|$)/.test(path)) return leave(session ? "/" : SIGNUP);
    if (!session && path !== "/" &&
        !/^\/(onboarding(\/|$)|terms-and-conditions$|privacy-policy$|cookie-policy$)/.test(path)) {
      return leave(SIGNUP);
    }
    if (!landing) return;
    if (!session) return location.replace(SIGNUP);
    // With a session the site opens the workspace itself; this catches a guest or ended session.
    landingTimer = setTimeout(() => {
      if (location.pathname === "/") location.replace(SIGNUP);
    }, LANDING_MS);
  };
  for (const name of ["pushState", "replaceState"]) {
    const replaced = history[name];
    history[name] = function (...args) {
      const result = replaced.apply(this, args);
      check();
      return result;
    };
  }
  window.addEventListener("popstate", check);
  window.addEventListener("pageshow", check);
  check();
})()
