"""Installs the build into a temporary prefix and checks the tree: the
executable, the desktop entry, the icon at each size and the scalable one,
the metainfo, and nothing else.

    check_install.py CMAKE BUILD_DIR
"""

import os
import shutil
import struct
import subprocess
import sys
import tempfile
import xml.etree.ElementTree as ET

APP_ID = "app.norla.desktop"
SIZES = (16, 24, 32, 48, 64, 128, 256)


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n" or head[12:16] != b"IHDR":
        return None
    return struct.unpack(">II", head[16:24])


def check(prefix, version):
    """The faults found in the installed tree; empty when it is right."""
    faults = []
    want = {"bin/norla", "share/applications/%s.desktop" % APP_ID, "share/metainfo/%s.metainfo.xml" % APP_ID,
            "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID,
            "share/icons/hicolor/128x128@2/apps/%s.png" % APP_ID}
    want |= {"share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID) for n in SIZES}
    have = {os.path.relpath(os.path.join(d, f), prefix) for d, _, files in os.walk(prefix) for f in files}
    faults += ["missing " + p for p in sorted(want - have)]
    faults += ["unexpected " + p for p in sorted(have - want)]
    exe = os.path.join(prefix, "bin/norla")
    if os.path.exists(exe) and not os.access(exe, os.X_OK):
        faults.append("bin/norla is not executable")
    for n in SIZES:
        path = os.path.join(prefix, "share/icons/hicolor/%dx%d/apps/%s.png" % (n, n, APP_ID))
        if os.path.exists(path) and png_size(path) != (n, n):
            faults.append("%s is %s, not %dx%d" % (os.path.relpath(path, prefix), png_size(path), n, n))
    scaled = os.path.join(prefix, "share/icons/hicolor/128x128@2/apps/%s.png" % APP_ID)
    if os.path.exists(scaled) and png_size(scaled) != (256, 256):
        faults.append("the 128x128@2 icon is %s, not 256x256" % (png_size(scaled),))
    svg = os.path.join(prefix, "share/icons/hicolor/scalable/apps/%s.svg" % APP_ID)
    if os.path.exists(svg) and not ET.parse(svg).getroot().tag.endswith("svg"):
        faults.append("the scalable icon is not an SVG document")
    entry = os.path.join(prefix, "share/applications/%s.desktop" % APP_ID)
    if os.path.exists(entry):
        with open(entry, encoding="utf-8") as f:
            lines = f.read().splitlines()
        for line in ("Exec=norla", "Icon=" + APP_ID):
            if line not in lines:
                faults.append("the desktop entry lacks " + line)
    meta = os.path.join(prefix, "share/metainfo/%s.metainfo.xml" % APP_ID)
    if os.path.exists(meta):
        root = ET.parse(meta).getroot()
        found = {"id": root.findtext("id"), "launchable": root.findtext("launchable"),
                 "release": (root.find("releases/release") is not None and
                             root.find("releases/release").get("version"))}
        if found != {"id": APP_ID, "launchable": APP_ID + ".desktop", "release": version}:
            faults.append("the metainfo names %s" % found)
    return faults


def main():
    cmake, build, version = sys.argv[1:4]
    prefix = tempfile.mkdtemp(prefix="norla-install-")
    try:
        done = subprocess.run([cmake, "--install", build, "--prefix", prefix], capture_output=True, text=True,
                              timeout=50)
        if done.returncode != 0:
            print("cmake --install failed: " + done.stderr.strip(), file=sys.stderr)
            return 1
        faults = check(prefix, version)
        for fault in faults:
            print(fault, file=sys.stderr)
        return 1 if faults else 0
    finally:
        shutil.rmtree(prefix, ignore_errors=True)


if __name__ == "__main__":
    sys.exit(main())
