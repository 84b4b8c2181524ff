#!/usr/bin/env python3
"""Renders the artwork from the SVG sources in icons/src.

    icons/make-art.py          (needs rsvg-convert, from librsvg2-bin)

Writes the loading page's logo (ui/logo.png), the icon group of the program
(icons/NxN.png), the bundle icons (icons/32x32.png, 128x128.png,
128x128@2x.png, icon.icns, icon.ico) and the layered macOS icon
(icons/Icon.icon). The results are committed, so a build needs none of this.

rsvg-convert renders; the PNGs are then written again here so that they are
reproducible: no time stamps or other side chunks, one IDAT chunk, and the
logo as 8-bit RGB without alpha.
"""
import json
import os
import shutil
import struct
import subprocess
import tempfile
import zlib

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(HERE)
SRC = os.path.join(HERE, "src")
LIME = (0xC4, 0xDA, 0x62)
GROUP_SIZES = (16, 24, 32, 48, 64, 256)


def chunk(kind, data):
    body = kind + data
    return struct.pack(">I", len(data)) + body + struct.pack(">I", zlib.crc32(body))


def read_rgba(path):
    """Decodes a non-interlaced 8-bit RGB or RGBA PNG, as rsvg-convert writes them, into RGBA rows."""
    with open(path, "rb") as f:
        data = f.read()
    assert data[:8] == b"\x89PNG\r\n\x1a\n"
    pos, idat = 8, b""
    while pos < len(data):
        (length,) = struct.unpack(">I", data[pos:pos + 4])
        kind, body = data[pos + 4:pos + 8], data[pos + 8:pos + 8 + length]
        if kind == b"IHDR":
            width, height, depth, colour, _, _, interlace = struct.unpack(">IIBBBBB", body)
            assert depth == 8 and colour in (2, 6) and interlace == 0, path
        elif kind == b"IDAT":
            idat += body
        pos += 12 + length
    bpp = 4 if colour == 6 else 3
    raw, stride = zlib.decompress(idat), width * bpp
    rows, prev = [], bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            a = line[x - bpp] if x >= bpp else 0
            b = prev[x]
            c = prev[x - bpp] if x >= bpp else 0
            if kind == 1:
                line[x] = (line[x] + a) & 255
            elif kind == 2:
                line[x] = (line[x] + b) & 255
            elif kind == 3:
                line[x] = (line[x] + (a + b) // 2) & 255
            elif kind == 4:
                p = a + b - c
                pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (line[x] + pred) & 255
        if bpp == 3:
            rows.append(b"".join(bytes(line[x:x + 3]) + b"\xff" for x in range(0, stride, 3)))
        else:
            rows.append(bytes(line))
        prev = line
    return width, height, rows


def filtered(rows, bpp):
    """Each row with the filter whose output has the smallest sum (libpng's heuristic)."""
    out, prev = bytearray(), bytes(len(rows[0]))
    for row in rows:
        best = None
        for kind in range(5):
            line = bytearray(len(row))
            for x in range(len(row)):
                a = row[x - bpp] if x >= bpp else 0
                b = prev[x]
                c = prev[x - bpp] if x >= bpp else 0
                if kind == 0:
                    pred = 0
                elif kind == 1:
                    pred = a
                elif kind == 2:
                    pred = b
                elif kind == 3:
                    pred = (a + b) // 2
                else:
                    p = a + b - c
                    pa, pb, pc = abs(p - a), abs(p - b), abs(p - c)
                    pred = a if pa <= pb and pa <= pc else (b if pb <= pc else c)
                line[x] = (row[x] - pred) & 255
            cost = sum(v if v < 128 else 256 - v for v in line)
            if best is None or cost < best[0]:
                best = (cost, kind, line)
        out.append(best[1])
        out += best[2]
        prev = row
    return bytes(out)


def write_png(path, width, height, rows, colour):
    bpp = 4 if colour == 6 else 3
    ihdr = struct.pack(">IIBBBBB", width, height, 8, colour, 0, 0, 0)
    idat = zlib.compress(filtered(rows, bpp), 9)
    data = b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", ihdr) + chunk(b"IDAT", idat) + chunk(b"IEND", b"")
    with open(path, "wb") as f:
        f.write(data)
    return data


def render(svg, size, tmp):
    out = os.path.join(tmp, "%s-%d.png" % (os.path.basename(svg), size))
    subprocess.run(["rsvg-convert", "-w", str(size), "-h", str(size), "-o", out, svg], check=True)
    return read_rgba(out)


def icon_png(size, tmp):
    # Below 32 px the wordmark is unreadable; the initial alone stands for it.
    svg = os.path.join(SRC, "icon-small.svg" if size < 32 else "icon.svg")
    width, height, rows = render(svg, size, tmp)
    return width, height, rows


def opaque_rgb(rows, background):
    """Composites RGBA rows over a solid background and drops the alpha."""
    out = []
    for row in rows:
        line = bytearray()
        for x in range(0, len(row), 4):
            alpha = row[x + 3]
            for i in range(3):
                line.append((row[x + i] * alpha + background[i] * (255 - alpha) + 127) // 255)
        out.append(bytes(line))
    return out


def write_ico(path, images):
    """A Windows icon file whose entries are PNG images."""
    header = struct.pack("<HHH", 0, 1, len(images))
    offset = 6 + 16 * len(images)
    entries, blobs = b"", b""
    for size, data in images:
        side = 0 if size >= 256 else size
        entries += struct.pack("<BBBBHHII", side, side, 0, 0, 1, 32, len(data), offset)
        offset += len(data)
        blobs += data
    with open(path, "wb") as f:
        f.write(header + entries + blobs)


def write_icns(path, images):
    """An Apple icon file whose entries are PNG images, keyed by their OSType."""
    body = b"".join(kind + struct.pack(">I", 8 + len(data)) + data for kind, data in images)
    with open(path, "wb") as f:
        f.write(b"icns" + struct.pack(">I", 8 + len(body)) + body)


def main():
    with tempfile.TemporaryDirectory() as tmp:
        width, height, rows = render(os.path.join(SRC, "logo.svg"), 144, tmp)
        write_png(os.path.join(ROOT, "ui", "logo.png"), width, height, opaque_rgb(rows, LIME), 2)

        pngs = {}
        for size in sorted(set(GROUP_SIZES) | {128, 512, 1024}):
            w, h, rows = icon_png(size, tmp)
            name = "%dx%d.png" % (size, size)
            path = os.path.join(HERE, name) if size in GROUP_SIZES else os.path.join(tmp, name)
            pngs[size] = write_png(path, w, h, rows, 6)

        with open(os.path.join(HERE, "128x128.png"), "wb") as f:
            f.write(pngs[128])
        with open(os.path.join(HERE, "128x128@2x.png"), "wb") as f:
            f.write(pngs[256])
        write_ico(os.path.join(HERE, "icon.ico"), [(s, pngs[s]) for s in GROUP_SIZES])
        write_icns(os.path.join(HERE, "icon.icns"), [
            (b"icp4", pngs[16]), (b"ic11", pngs[32]), (b"icp5", pngs[32]), (b"ic12", pngs[64]),
            (b"ic07", pngs[128]), (b"ic13", pngs[256]), (b"ic08", pngs[256]), (b"ic14", pngs[512]),
            (b"ic09", pngs[512]), (b"ic10", pngs[1024]),
        ])

        bundle = os.path.join(HERE, "Icon.icon")
        shutil.rmtree(bundle, ignore_errors=True)
        os.makedirs(os.path.join(bundle, "Assets"))
        w, h, rows = render(os.path.join(SRC, "wordmark.svg"), 1024, tmp)
        write_png(os.path.join(bundle, "Assets", "wordmark.png"), w, h, rows, 6)
        lime = ",".join("%.5f" % (c / 255) for c in LIME) + ",1.00000"
        manifest = {
            "fill": {"solid": "srgb:" + lime},
            "groups": [{
                "layers": [{"image-name": "wordmark.png", "name": "wordmark"}],
                "shadow": {"kind": "neutral", "opacity": 0.5},
                "translucency": {"enabled": False, "value": 0.5},
            }],
            "supported-platforms": {"squares": ["macOS"]},
        }
        with open(os.path.join(bundle, "icon.json"), "w", encoding="utf-8", newline="\n") as f:
            json.dump(manifest, f, indent=2)
            f.write("\n")


if __name__ == "__main__":
    main()
