#!/usr/bin/env python3
"""Adds the environment map and the flat sea to the sample water level.

  levels/water/envmaps/src/cubemap_10_000_0.bmp ... _5.bmp
                                        the six faces (32 x 32, 24-bit) of
                                        cube map 0 of the pond (level task
                                        id 10): a sky over a horizon, each
                                        face tinted apart (+X red, -X green,
                                        +Y blue, -Y yellow, +Z white, -Z grey)
  levels/water/envmaps/water_10.res     the pond's resource archive of them,
                                        made with `tessavoor-tool pack`
  levels/water/objects.qsc              the pond's "Resource list" set to "0";
                                        a FlatWater sea 8 m below the ground (under the pit)
                                        with one FlatWaterLayer appended

Run after scripts/make_water_sample.py (which writes objects.qsc anew).
Usage: scripts/make_waterenv_sample.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the result is committed.
"""
import argparse
import os
import re
import struct
import subprocess
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
LEVEL = os.path.join("levels", "water")
POND_ID = 10
MAP_NUMBER = 0
FACE_SIZE = 32
FACE_TINTS = ((1.0, 0.55, 0.55), (0.55, 1.0, 0.55), (0.55, 0.55, 1.0), (1.0, 1.0, 0.5), (1.0, 1.0, 1.0),
              (0.6, 0.6, 0.6))

SEA_MARK = "// The flat sea (scripts/make_waterenv_sample.py)\n"
SEA = SEA_MARK + """Task_DeclareParameters("FlatWater", "Z Pos", "Real64", "Distance", "Real32", "Fog Amount", "Real32",
  "Fog Color", "RGB");
Task_DeclareParameters("FlatWaterLayer", "Texture File Name", "String256", "Scale", "Real32", "X Speed", "Real32",
  "Y Speed", "Real32", "Alpha", "Real32", "Color", "RGB");
Task_New(30, "FlatWater", "Sea", -32768, 30000, 0.833333, 0.45, 0.55, 0.65,
  Task_New(31, "FlatWaterLayer", "Waves", "levels/water/textures/water.tex", 0.0001, 0.002, 0.001, 0.9,
    0.8, 0.9, 1));
"""


def write_bmp(path, size, pixel):
    """pixel(x, y) -> (r, g, b); a bottom-up 24-bit BMP (rows padded to 4 bytes)."""
    row_bytes = (size * 3 + 3) & ~3
    image = bytearray()
    for y in range(size - 1, -1, -1):
        row = bytearray()
        for x in range(size):
            r, g, b = pixel(x, y)
            row += bytes([b, g, r])
        image += row + bytes(row_bytes - len(row))
    header = struct.pack("<2sIHHI", b"BM", 54 + len(image), 0, 0, 54)
    info = struct.pack("<IiiHHIIiiII", 40, size, size, 1, 24, 0, len(image), 2835, 2835, 0, 0)
    with open(path, "wb") as f:
        f.write(header + info + bytes(image))


def face_pixel(tint):
    """Sky over the upper half, a darker sea under the horizon, tinted."""
    def pixel(x, y):
        t = y / (FACE_SIZE - 1.0)
        if t < 0.5:
            base = (110 + 120 * t, 150 + 90 * t, 220 + 30 * t)
        else:
            base = (40, 70 + 20 * (1 - t), 100 + 20 * (1 - t))
        return tuple(max(0, min(255, int(c * k))) for c, k in zip(base, tint))
    return pixel


def make_envmap(tool):
    folder = os.path.join(DATA, LEVEL, "envmaps")
    src = os.path.join(folder, "src")
    os.makedirs(src, exist_ok=True)
    members = []
    for face, tint in enumerate(FACE_TINTS):
        name = "cubemap_%d_%03d_%d.bmp" % (POND_ID, MAP_NUMBER, face)
        path = os.path.join(src, name)
        write_bmp(path, FACE_SIZE, face_pixel(tint))
        members.append("%s=%s" % (name, os.path.relpath(path, DATA)))
    archive = os.path.join(folder, "water_%d.res" % POND_ID)
    if os.path.exists(archive):
        os.remove(archive)
    subprocess.run([tool, "pack", "--format", "resource", os.path.relpath(archive, DATA)] + members, cwd=DATA,
                   check=True, stdout=subprocess.DEVNULL)
    print("wrote", os.path.relpath(archive, ROOT))


def add_to_objects():
    path = os.path.join(DATA, LEVEL, "objects.qsc")
    if not os.path.exists(path):
        sys.exit("make_waterenv_sample: no %s (run scripts/make_water_sample.py first)" % os.path.relpath(path, ROOT))
    with open(path) as f:
        text = f.read()
    # The pond lists map 0: "Resource list" is the second last of the texts
    # before its first child ("Environmental map index" the last).
    start = text.find('Task_New(%d, "Water",' % POND_ID)
    if start < 0:
        sys.exit("make_waterenv_sample: the pond (Water %d) was not found in objects.qsc" % POND_ID)
    end = text.find("Task_New(", start + 1)
    end = len(text) if end < 0 else end
    texts = list(re.finditer(r'"[^"]*"', text[start:end]))
    if len(texts) < 4:
        sys.exit("make_waterenv_sample: the pond's parameters are not as expected")
    listed = texts[-2]
    text = text[:start + listed.start()] + '"%d"' % MAP_NUMBER + text[start + listed.end():]
    if SEA_MARK in text:
        text = text[:text.index(SEA_MARK)]
    with open(path, "w") as f:
        f.write(text + SEA)
    print("wrote", os.path.relpath(path, ROOT))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    tool = os.path.abspath(parser.parse_args().tool)
    if not os.path.exists(tool):
        sys.exit("make_waterenv_sample: no tessavoor-tool at %s" % tool)
    make_envmap(tool)
    add_to_objects()


if __name__ == "__main__":
    main()
