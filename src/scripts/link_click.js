if (window.top === window) {
  document.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0) return;
    const a = e.target instanceof Element ? e.target.closest("a[href], a[*|href]") : null;
    if (!a) return;
    // An SVG link's href and target are animated values: the attribute text is in baseVal.
    const svg = typeof SVGAElement === "function" && a instanceof SVGAElement;
    const target = svg ? a.target.baseVal : a.target;
    if (target === "_blank" || a.hasAttribute("download")) return;
    const url = svg ? new URL(a.href.baseVal, document.baseURI) : new URL(a.href, location.href);
    if (!/^https?:$/.test(url.protocol) || url.origin === location.origin) return;
    e.preventDefault();
    window.open(url.href, "_blank");
  });
}
