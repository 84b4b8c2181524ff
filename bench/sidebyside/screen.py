"""The screen of an Xvfb display as the bench sees it: small grabs compared
by hash, and keystrokes sent straight through XTest so that typing is timed
from the moment the key reaches the server."""
import ctypes
import hashlib
import time

import gi

gi.require_version("Gdk", "3.0")
from gi.repository import Gdk  # noqa: E402


class Screen:
    def __init__(self, display_name):
        self.gdk = Gdk.Display.open(display_name)
        self.root = self.gdk.get_default_screen().get_root_window()
        self.x11 = ctypes.CDLL("libX11.so.6")
        self.xtst = ctypes.CDLL("libXtst.so.6")
        self.x11.XOpenDisplay.restype = ctypes.c_void_p
        self.x11.XStringToKeysym.restype = ctypes.c_ulong
        self.x11.XKeysymToKeycode.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
        self.xtst.XTestFakeKeyEvent.argtypes = [ctypes.c_void_p, ctypes.c_uint, ctypes.c_int, ctypes.c_ulong]
        self.x11.XSync.argtypes = [ctypes.c_void_p, ctypes.c_int]
        self.dpy = self.x11.XOpenDisplay(display_name.encode())

    def pixels(self, box):
        """The bytes of a box (x, y, width, height) of the screen, or b"" when it cannot be read."""
        pixbuf = Gdk.pixbuf_get_from_window(self.root, *box)
        return pixbuf.read_pixel_bytes().get_data() if pixbuf is not None else b""

    def digest(self, box):
        return hashlib.blake2b(self.pixels(box), digest_size=16).digest()

    def key(self, name):
        """Presses and releases one key (an X keysym name such as "n")."""
        code = self.x11.XKeysymToKeycode(self.dpy, self.x11.XStringToKeysym(name.encode()))
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 1, 0)
        self.x11.XSync(self.dpy, 0)
        self.xtst.XTestFakeKeyEvent(self.dpy, code, 0, 0)
        self.x11.XSync(self.dpy, 0)

    def watch(self, boxes, until, quiet=1.0, timeout=20.0, interval=0.004):
        """Samples the boxes until `until()` holds and nothing has changed for
        `quiet` seconds (or `timeout`). For each box: the time of the first
        sample from which it stayed in its final state, and the time of its
        first change (None when it never changed)."""
        first = [self.digest(b) for b in boxes]
        samples = []  # (time, digests)
        started = time.time()
        last_change = started
        while True:
            now = time.time()
            digests = [self.digest(b) for b in boxes]
            if not samples or digests != samples[-1][1]:
                last_change = now
            samples.append((now, digests))
            if (now - last_change >= quiet and until()) or now - started > timeout:
                break
            time.sleep(interval)
        out = []
        for i, _ in enumerate(boxes):
            final = samples[-1][1][i]
            settled = samples[-1][0]
            for t, d in reversed(samples):
                if d[i] != final:
                    break
                settled = t
            changed = next((t for t, d in samples if d[i] != first[i]), None)
            out.append((settled if changed is not None else None, changed))
        return out

    def changed_box(self, box, before, after, threshold=20):
        """The bounding box (absolute) of the pixels that differ strongly between two grabs of `box`."""
        x0, y0, w, h = box
        stride = len(before) // h if h else 0
        rows = [r for r in range(h) if before[r * stride:(r + 1) * stride] != after[r * stride:(r + 1) * stride]]
        left, right, top, bottom = w, -1, None, None
        for r in rows:
            a, b = before[r * stride:r * stride + w * 3], after[r * stride:r * stride + w * 3]
            hit = [c for c in range(w) if max(abs(a[3 * c + k] - b[3 * c + k]) for k in range(3)) > threshold]
            if hit:
                top = r if top is None else top
                bottom = r
                left, right = min(left, hit[0]), max(right, hit[-1])
        if top is None:
            return None
        return x0 + left, y0 + top, right - left + 1, bottom - top + 1
