#!/usr/bin/env python3
"""Builds the fonts of the sample data from the glyph drawings in
data/common/src/debugfont_glyphs.txt:

- data/common/src/debugfont.tga and debugfont.txt: the 128 x 64 glyph page
  and the fixed-width metrics of the built-in debug font;
- render/debugfont_data.cpp: the bytes of "LOCAL:debug.fnt" as
  `tessavoor-tool makefont` writes them, compiled into the program;
- data/common/fonts/font3.fnt: a proportional font on the same page;
- data/common/sprites/battery.spr: the camera filters' battery symbol.

usage: make_debug_font.py TOOL   (the tessavoor-tool binary)
"""
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
SRC = os.path.join(ROOT, "data", "common", "src")
PAGE_W, PAGE_H, CELL = 128, 64, 8


def read_glyphs():
    glyphs = []
    with open(os.path.join(SRC, "debugfont_glyphs.txt")) as f:
        for line in f:
            if line.startswith("//") or not line.strip():
                continue
            rows = line[2:].split()
            assert len(rows) == 8 and all(len(r) == 5 for r in rows), line
            glyphs.append((ord(line[0]), rows))
    return glyphs


def targa(width, height, pixels):
    """An uncompressed 32-bit Targa, top row first; pixels are (a, r, g, b)."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + width.to_bytes(2, "little") + height.to_bytes(2, "little")
    header += bytes([32, 0x28])
    body = bytearray()
    for a, r, g, b in pixels:
        body += bytes([b, g, r, a])
    return header + bytes(body)


def build_page(glyphs):
    """Each glyph in its own 8 x 8 cell, drawn from column 1; its box is the
    set pixels, widened to at least 4 x 3 so that every frame covers a few
    texels."""
    page = [(0, 0, 0, 0)] * (PAGE_W * PAGE_H)
    boxes = []
    for i, (code, rows) in enumerate(glyphs):
        cx, cy = (i % 16) * CELL, (i // 16) * CELL
        xs, ys = [], []
        for y, row in enumerate(rows):
            for x, c in enumerate(row):
                if c == "#":
                    page[(cy + y) * PAGE_W + cx + 1 + x] = (255, 255, 255, 255)
                    xs.append(1 + x)
                    ys.append(y)
        left, right, top, bottom = min(xs), max(xs), min(ys), max(ys)
        if right - left < 3:
            left = min(left, 2)
            right = max(right, left + 3)
        if bottom - top < 2:
            top = min(top, 5)
            bottom = max(bottom, top + 2)
        boxes.append((code, cx + left, cy + top, right - left + 1, bottom - top + 1, left, top))
    return page, boxes


def metrics(boxes, fixed):
    lines = ["# Written by scripts/make_debug_font.py.",
             "font %s 8 8 8" % ("fixed" if fixed else "proportional")]
    for code, x, y, w, h, xo, yo in boxes:
        advance = 8 if fixed else xo + w + 1
        lines.append("glyph %d %d %d %d %d %d %d %d" % (code, x, y, w, h, xo, yo, advance))
    return "\n".join(lines) + "\n"


def run(tool, *args):
    subprocess.run([tool] + list(args), check=True, stdout=subprocess.DEVNULL)


def main():
    tool = os.path.abspath(sys.argv[1])
    page, boxes = build_page(read_glyphs())
    with open(os.path.join(SRC, "debugfont.tga"), "wb") as f:
        f.write(targa(PAGE_W, PAGE_H, page))
    with open(os.path.join(SRC, "debugfont.txt"), "w") as f:
        f.write(metrics(boxes, True))
    with tempfile.TemporaryDirectory() as work:
        proportional = os.path.join(work, "font3.txt")
        with open(proportional, "w") as f:
            f.write(metrics(boxes, False))
        out = os.path.join(work, "debug.fnt")
        run(tool, "makefont", os.path.join(SRC, "debugfont.tga"), os.path.join(SRC, "debugfont.txt"), out)
        data = open(out, "rb").read()
        run(tool, "makefont", os.path.join(SRC, "debugfont.tga"), proportional,
            os.path.join(ROOT, "data", "common", "fonts", "font3.fnt"))
        # The battery symbol: a green battery outline with three bars.
        w, h = 24, 12
        pixels = []
        for y in range(h):
            for x in range(w):
                body = 0 <= x < 21 and (y in (0, h - 1) or x in (0, 20))
                tip = 21 <= x < 24 and 3 <= y < 9
                bar = 2 <= y < h - 2 and any(2 + 6 * k <= x < 6 + 6 * k for k in range(3))
                pixels.append((255, 64, 224, 64) if body or tip or bar else (0, 0, 0, 0))
        battery = os.path.join(work, "battery.tga")
        with open(battery, "wb") as f:
            f.write(targa(w, h, pixels))
        run(tool, "makesprite", os.path.join(ROOT, "data", "common", "sprites", "battery.spr"), battery)
    lines = ["// The built-in debug font: the bytes `tessavoor-tool makefont` writes from",
             "// data/common/src/debugfont.tga and debugfont.txt (scripts/make_debug_font.py).",
             "#include \"render/debugfont.h\"", "",
             "const unsigned char DebugFont_Data[DEBUGFONT_SIZE] = {"]
    for i in range(0, len(data), 16):
        lines.append("    " + ", ".join("0x%02X" % b for b in data[i:i + 16]) + ",")
    lines.append("};")
    with open(os.path.join(ROOT, "render", "debugfont_data.cpp"), "w") as f:
        f.write("\n".join(lines) + "\n")
    print("debug font %d bytes" % len(data))


if __name__ == "__main__":
    main()
