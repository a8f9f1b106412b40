#!/usr/bin/env python3
"""Draws the intro screen's pictures and writes them as JPEG files into
data/screens/intro: the publisher's logo "harrowlight.jpg", the studio's
logo "tessavoor.jpg" (both shown before the main menu) and
"congratulations.jpg" (shown after the last mission under the score
table). Each is 640 by 480, drawn here from arithmetic into a Targa file
and made into a JPEG with tessavoor-tool makejpeg. The top corners of
every picture are its flat ground colour, which the tests read back from
the screen."""
import argparse
import math
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
OUT = os.path.join(DATA, "screens", "intro")
WIDTH, HEIGHT = 640, 480

# The flat background colour of each picture (the tests probe it).
BACKGROUNDS = {
    "harrowlight": (18, 30, 52),
    "tessavoor": (56, 14, 10),
    "congratulations": (40, 34, 12),
}


def clamp(v):
    return max(0, min(255, int(round(v))))


def targa(path, pixels):
    """24-bit uncompressed, top-left origin; pixels row by row, top row first."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, WIDTH, HEIGHT, 24, 0x20)
    body = bytearray()
    for r, g, b in pixels:
        body += bytes([b, g, r])
    with open(path, "wb") as f:
        f.write(header + bytes(body))


def blend(base, colour, amount):
    amount = max(0.0, min(1.0, amount))
    return tuple(base[i] * (1 - amount) + colour[i] * amount for i in range(3))


def harrowlight():
    """A lighthouse's beam over the sea: a tower, a lamp and a fan of light."""
    bg = BACKGROUNDS["harrowlight"]
    pixels = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            c = bg
            # The sea below the horizon, darker toward the bottom.
            if y > 330:
                c = blend(c, (8, 18, 34), (y - 330) / 150.0)
            # The beam: a fan from the lamp at (320, 170), 14 degrees wide each way.
            dx, dy = x - 320, y - 170
            if 60 < x < 580 and 70 < y < 300 and dx != 0:
                angle = math.degrees(math.atan2(-dy, abs(dx)))
                fan = 1.0 - abs(angle - 4) / 14.0
                if fan > 0:
                    c = blend(c, (250, 214, 120), fan * 0.55 * math.exp(-abs(dx) / 260.0))
            # The tower: a tapering white shaft with two red bands.
            half = 18 + (y - 180) * 0.09
            if 180 <= y <= 330 and abs(dx) <= half:
                band = (215 <= y <= 235) or (270 <= y <= 290)
                c = (190, 40, 36) if band else (226, 226, 216)
            # The lamp house.
            if 150 <= y < 180 and abs(dx) <= 16:
                c = (255, 236, 160)
            pixels.append(tuple(clamp(v) for v in c))
    return pixels


def tessavoor():
    """A ring cut by a blade: the studio's mark on a dark red ground."""
    bg = BACKGROUNDS["tessavoor"]
    pixels = []
    for y in range(HEIGHT):
        for x in range(WIDTH):
            c = bg
            dx, dy = x - 320, y - 240
            r = math.hypot(dx, dy)
            if 110 <= r <= 150:
                c = (214, 196, 170)
            elif r < 110:
                c = blend(bg, (120, 30, 22), 1.0 - r / 110.0)
            # The blade: a slanted bar across the ring.
            if abs(dy + 0.45 * dx) <= 9 and abs(dx) <= 190:
                c = (236, 232, 226)
            pixels.append(tuple(clamp(v) for v in c))
    return pixels


def congratulations():
    """A laurel of leaves around an empty field, where the score table is drawn."""
    bg = BACKGROUNDS["congratulations"]
    pixels = []
    leaves = []
    for side in (-1, 1):
        for i in range(14):
            a = math.radians(200 - i * 11) if side < 0 else math.radians(-20 + i * 11)
            leaves.append((320 + math.cos(a) * 215, 260 - math.sin(a) * 190, a))
    for y in range(HEIGHT):
        for x in range(WIDTH):
            c = bg
            # The field inside: slightly lighter.
            if ((x - 320) / 190.0) ** 2 + ((y - 250) / 160.0) ** 2 < 1.0:
                c = blend(bg, (70, 62, 26), 0.8)
            for lx, ly, a in leaves:
                u = (x - lx) * math.cos(a) + (y - ly) * math.sin(a)
                v = -(x - lx) * math.sin(a) + (y - ly) * math.cos(a)
                if (u / 9.0) ** 2 + (v / 22.0) ** 2 < 1.0:
                    c = (196, 164, 62)
                    break
            pixels.append(tuple(clamp(v) for v in c))
    return pixels


def run(tool, *args):
    result = subprocess.run([tool] + list(args), cwd=DATA, capture_output=True, text=True,
                            env=dict(os.environ, ALSOFT_DRIVERS="null"))
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(args), result.stdout, result.stderr))
    return result.stdout


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    parser.add_argument("--out", default=OUT)
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    os.makedirs(args.out, exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        for name, draw in (("harrowlight", harrowlight), ("tessavoor", tessavoor),
                           ("congratulations", congratulations)):
            source = os.path.join(work, name + ".tga")
            targa(source, draw())
            out = os.path.join(args.out, name + ".jpg")
            run(tool, "makejpeg", source, out, "--quality", "85")
            print("wrote", out)


if __name__ == "__main__":
    main()
