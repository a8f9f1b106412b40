#!/usr/bin/env python3
"""Makes the main menu's art and archives in data/menusystem/:

  mainmenu.res          the menu archive ("Resource path" LOCAL:menusystem/mainmenu.res):
                        frame_1.spr .. frame_8.spr (frame tiles), pointer.spr, glow.spr,
                        crosshair.spr and crosshair-t.spr (thin and thick crosshair),
                        slidevert_1.spr .. _3.spr (a vertical slide bar's up and down
                        arrows and knob), arrow_1.spr .. _3.spr (left and right arrows
                        and the knob of list boxes and level slide bars),
                        font1.fnt .. font4.fnt, title.fnt, logo.jpg, backdrop.jpg, readme.txt
                        (the read-me page's text, from data/menusystem/src/readme.txt),
                        and the name list LOCAL:menusystem that lists them
  missionsprites.res    the missions' pictures mission01.spr .. mission21.spr (those of
                        missions 1 to 3 and of the single-player list) and the name list
                        LOCAL:menusystem/missionsprites
  loadingscreen.res     the loading screen's pictures: loading.jpg (any mission) and
                        loading01.jpg (mission 1), 640 x 480

and the common archives a level loads (with --game-only just these):

  common/fonts/loadfont{small,big}{640,800,1024,1280}.fnt
                        the loading screen's fonts for each screen-width class
  common/fonts/fonts_lo.res, fonts_med.res, fonts_hi.res
                        the in-game fonts font1.fnt .. font4.fnt and fontmp.fnt for
                        screens up to 800, below 1280 and from 1280 pixels wide, with
                        the name list LOCAL:common/fonts
  common/sprites/sprites.res   the game's sprites: battery.spr (the camera filters'
                        battery symbol, drawn by make_debug_font.py)
  common/textures/textures.res the game's textures: shadow1.tex and bloodpool.tex (the
                        humans' simple shadow and blood pool, 32 x 32 A8R8G8B8)

Everything is drawn here (the fonts from the glyph drawings of
data/common/src/debugfont_glyphs.txt, with the accented letters of the six
languages composed from them) and made with tessavoor-tool makesprite,
makefont, makejpeg and pack; the drawings pass through a temporary folder.

usage: make_menu_assets.py [--tool build/bin/tessavoor-tool] [--game-only]
Run from anywhere; the results are committed.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
MENU = os.path.join(DATA, "menusystem")
GLYPHS = os.path.join(DATA, "common", "src", "debugfont_glyphs.txt")


def targa(path, width, height, pixels):
    """An uncompressed 32-bit Targa, top row first; pixels are (r, g, b, a)."""
    header = bytes([0, 0, 2, 0, 0, 0, 0, 0, 0, 0, 0, 0]) + width.to_bytes(2, "little") + height.to_bytes(2, "little")
    header += bytes([32, 0x28])
    body = bytearray()
    for r, g, b, a in pixels:
        body += bytes([b, g, r, a])
    with open(path, "wb") as out:
        out.write(header + bytes(body))


def run(tool, *args):
    result = subprocess.run([tool] + list(args), cwd=DATA, capture_output=True, text=True,
                            env=dict(os.environ, ALSOFT_DRIVERS="null"))
    if result.returncode != 0:
        sys.exit("failed: %s\n%s%s" % (" ".join(args), result.stdout, result.stderr))
    return result.stdout


def clamp(v):
    return max(0, min(255, int(round(v))))


# ---------------------------------------------------------------------------
# Fonts

EXTRA_GLYPHS = {
    "^": ["..#..", ".#.#.", "#...#", ".....", ".....", ".....", ".....", "....."],
    "`": [".#...", "..#..", ".....", ".....", ".....", ".....", ".....", "....."],
    "{": ["...##", "..#..", "..#..", ".#...", "..#..", "..#..", "...##", "....."],
    "}": ["##...", "..#..", "..#..", "...#.", "..#..", "..#..", "##...", "....."],
    "~": [".....", ".....", ".##.#", "#..#.", ".....", ".....", ".....", "....."],
    "\u00df": [".##..", "#..#.", "#.#..", "#..#.", "#...#", "#...#", "#.##.", "....."],
    "\u00ab": [".....", ".....", "..#.#", ".#.#.", "#.#..", ".#.#.", "..#.#", "....."],
    "\u00bb": [".....", ".....", "#.#..", ".#.#.", "..#.#", ".#.#.", "#.#..", "....."],
    "\u00b0": [".##..", "#..#.", ".##..", ".....", ".....", ".....", ".....", "....."],
}

ACCENTS = {
    "grave": [".#...", "..#.."],
    "acute": ["...#.", "..#.."],
    "circumflex": ["..#..", ".#.#."],
    "tilde": [".#.#.", "#.#.."],
    "diaeresis": [".....", ".#.#."],
    "ring": ["..#..", ".#.#."],
}

# Latin-1 letters composed from a base letter and an accent.
COMPOSED = {}
for base, accents in (("A", ["grave", "acute", "circumflex", "tilde", "diaeresis", "ring"]),
                      ("E", ["grave", "acute", "circumflex", "diaeresis"]),
                      ("I", ["grave", "acute", "circumflex", "diaeresis"]),
                      ("O", ["grave", "acute", "circumflex", "tilde", "diaeresis"]),
                      ("U", ["grave", "acute", "circumflex", "diaeresis"])):
    for accent in accents:
        for letter in (base, base.lower()):
            name = "LATIN %s LETTER %s WITH %s" % ("CAPITAL" if letter.isupper() else "SMALL", base,
                                                   accent.upper() if accent != "ring" else "RING ABOVE")
            COMPOSED[name] = (letter, accent)
COMPOSED["LATIN CAPITAL LETTER N WITH TILDE"] = ("N", "tilde")
COMPOSED["LATIN SMALL LETTER N WITH TILDE"] = ("n", "tilde")
COMPOSED["LATIN CAPITAL LETTER Y WITH ACUTE"] = ("Y", "acute")
COMPOSED["LATIN SMALL LETTER Y WITH ACUTE"] = ("y", "acute")
COMPOSED["LATIN SMALL LETTER Y WITH DIAERESIS"] = ("y", "diaeresis")
COMPOSED["LATIN CAPITAL LETTER C WITH CEDILLA"] = ("C", "cedilla")
COMPOSED["LATIN SMALL LETTER C WITH CEDILLA"] = ("c", "cedilla")


def read_glyphs():
    glyphs = {}
    with open(GLYPHS) as f:
        for line in f:
            if line.startswith("//") or not line.strip():
                continue
            glyphs[line[0]] = line[2:].split()
    for char, rows in EXTRA_GLYPHS.items():
        glyphs.setdefault(char, rows)
    return glyphs


def design_cells(glyphs):
    """Each character as 10 rows of 5 (2 rows above the capitals for accents)."""
    import unicodedata
    cells = {}
    blank = "....."
    for char, rows in glyphs.items():
        cells[ord(char)] = [blank, blank] + rows
    for code in range(0xA0, 0x100):
        name = unicodedata.name(chr(code), "")
        if name not in COMPOSED:
            continue
        letter, accent = COMPOSED[name]
        rows = [blank, blank] + list(glyphs[letter])
        if letter in "ij":
            rows[2] = blank  # dotless under the accent
        if accent == "cedilla":
            rows[9] = "..##."
        elif letter.isupper():
            rows[0:2] = ACCENTS[accent]
        else:
            rows[2:4] = ACCENTS[accent]
        cells[code] = rows
    # Inverted marks: the upright ones turned half round, one row lower.
    for upright, inverted in (("?", 0xBF), ("!", 0xA1)):
        body = [row[::-1] for row in reversed(glyphs[upright][0:7])]
        cells[inverted] = [blank, blank, blank] + body
    return cells


def build_font(cells, scale, bold):
    """The glyph page (r, g, b, a pixels) and the metrics text of one font."""
    width = 6 if bold else 5
    cell_w, cell_h = width * scale + 2, 10 * scale + 2
    codes = sorted(cells)
    # The smallest page of power-of-two sides, at most twice as tall as wide, that holds every cell.
    best = None
    for page_w in (64, 128, 256, 512, 1024):
        columns = page_w // cell_w
        if columns == 0:
            continue
        page_h = 1
        while page_h < ((len(codes) + columns - 1) // columns) * cell_h:
            page_h *= 2
        if page_h <= 2 * page_w and (best is None or page_w * page_h < best[0] * best[1]):
            best = (page_w, page_h, columns)
    page_w, page_h, columns = best
    page = [(0, 0, 0, 0)] * (page_w * page_h)
    lines = ["# Written by scripts/make_menu_assets.py (scale %d%s)." % (scale, ", bold" if bold else ""),
             "font proportional %d %d %d" % (4 * scale, (width + 1) * scale, 11 * scale)]
    for index, code in enumerate(codes):
        rows = cells[code]
        if bold:
            rows = ["".join("#" if (x < 5 and row[x] == "#") or (x > 0 and row[x - 1] == "#") else "."
                            for x in range(6)) for row in rows]
        cx, cy = (index % columns) * cell_w + 1, (index // columns) * cell_h + 1
        xs, ys = [], []
        for y, row in enumerate(rows):
            for x, c in enumerate(row):
                if c != "#":
                    continue
                xs.append(x)
                ys.append(y)
                for dy in range(scale):
                    for dx in range(scale):
                        page[(cy + y * scale + dy) * page_w + cx + x * scale + dx] = (255, 255, 255, 255)
        if not xs:
            continue
        left, right = min(xs) * scale, (max(xs) + 1) * scale - 1
        top, bottom = min(ys) * scale, (max(ys) + 1) * scale - 1
        if right - left < 3:
            right = left + 3
        if bottom - top < 2:
            bottom = top + 2
        advance = (max(xs) + 2) * scale
        lines.append("glyph %d %d %d %d %d %d %d %d" % (code, cx + left, cy + top, right - left + 1,
                                                         bottom - top + 1, left, top, advance))
    return page_w, page_h, page, "\n".join(lines) + "\n"


# font4 is the toggle boxes' font: its "Yes" and "No" each fit a quarter of
# the toggle's 50 units and its 15-unit height. Page titles use "title".
FONTS = (("font1", 1, False), ("font2", 2, False), ("font3", 3, False), ("font4", 1, True), ("title", 2, True))


# ---------------------------------------------------------------------------
# Sprites and pictures

POINTER = [
    "#...........",
    "##..........",
    "#o#.........",
    "#oo#........",
    "#ooo#.......",
    "#oooo#......",
    "#ooooo#.....",
    "#oooooo#....",
    "#ooooooo#...",
    "#oooooooo#..",
    "#ooooo#####.",
    "#oo#oo#.....",
    "#o#.#oo#....",
    "##..#oo#....",
    "#....#oo#...",
    ".....####...",
]


def pointer():
    pixels = []
    for y in range(16):
        for x in range(16):
            c = POINTER[y][x] if x < 12 else "."
            pixels.append({"#": (16, 24, 40, 255), "o": (235, 240, 255, 255)}.get(c, (0, 0, 0, 0)))
    return 16, 16, pixels


def glow():
    w, h = 128, 32
    pixels = []
    for y in range(h):
        for x in range(w):
            dx = (x + 0.5 - w / 2) / (w / 2)
            dy = (y + 0.5 - h / 2) / (h / 2)
            a = math.exp(-3.0 * (dx * dx + dy * dy))
            a = a if dx * dx + dy * dy < 1 else a * max(0.0, 2 - (dx * dx + dy * dy))
            pixels.append((90, 170, 255, clamp(200 * a)))
    return w, h, pixels


OUTER = (70, 100, 150, 255)
LIGHT = (150, 185, 235, 255)
NONE = (0, 0, 0, 0)


def crosshair(thickness):
    """The crosshair preview of the options: four white strokes round a 6-pixel gap on 32 x 32,
    one pixel wide (columns and rows 15) or two (15 and 16)."""
    lines = (15,) if thickness == 1 else (15, 16)
    pixels = []
    for y in range(32):
        for x in range(32):
            arm_v = 4 <= y <= 12 or 19 <= y <= 27
            arm_h = 4 <= x <= 12 or 19 <= x <= 27
            lit = (x in lines and arm_v) or (y in lines and arm_h)
            pixels.append((255, 255, 255, 255) if lit else (0, 0, 0, 0))
    return 32, 32, pixels


def arrow(direction, size=16):
    """A slide bar's or list box's arrow button: a light triangle pointing up, down, left or right
    on a dark steel square with a light rim."""
    pixels = []
    for y in range(size):
        for x in range(size):
            u, v = {"up": (x, y), "down": (x, size - 1 - y), "left": (y, x), "right": (y, size - 1 - x)}[direction]
            # The triangle's apex at v = 4, its base at v = 11, half-width growing one a row.
            inside = 4 <= v <= 11 and abs(u + 0.5 - size / 2) <= (v - 4) * 0.75 + 0.5
            rim = x in (0, size - 1) or y in (0, size - 1)
            pixels.append(LIGHT if inside else OUTER if rim else (20, 30, 50, 220))
    return size, size, pixels


def knob(width, height):
    """A slide bar's knob: a light bar with a dark outline."""
    pixels = []
    for y in range(height):
        for x in range(width):
            edge = x in (0, width - 1) or y in (0, height - 1)
            pixels.append(OUTER if edge else LIGHT)
    return width, height, pixels


def frame_tile(index):
    """Tiles 1-8 clockwise from the top-left corner: a two-line border, the
    outer line dark steel, the inner one light; corners cut by one pixel."""
    size = {1: (8, 8), 3: (8, 8), 5: (8, 8), 7: (8, 8), 2: (16, 8), 6: (16, 8), 4: (8, 16), 8: (8, 16)}[index]
    w, h = size

    def edge_pixel(d):
        return OUTER if d == 0 else LIGHT if d == 1 else NONE

    pixels = []
    for y in range(h):
        for x in range(w):
            # Distances to the outer sides this tile has.
            top = y if index in (1, 2, 3) else None
            bottom = h - 1 - y if index in (5, 6, 7) else None
            left = x if index in (1, 7, 8) else None
            right = w - 1 - x if index in (3, 4, 5) else None
            ds = [d for d in (top, bottom, left, right) if d is not None]
            if index in (1, 3, 5, 7):
                vertical = left if left is not None else right
                horizontal = top if top is not None else bottom
                if vertical + horizontal == 0:
                    pixels.append(NONE)  # the cut corner
                    continue
            pixels.append(edge_pixel(min(ds)))
    return w, h, pixels


# The pictures of the single-player missions (missions/list.qsc) by mission id, each in its
# mission's light: sky top, sky bottom, ground near, ground far, sun position.
MISSIONS = {
    1: ((40, 70, 140), (200, 170, 140), (60, 80, 40), (110, 120, 80), (96, 30)),       # dawn
    2: ((10, 15, 40), (60, 60, 110), (30, 35, 45), (60, 65, 80), (30, 20)),            # night
    3: ((120, 160, 210), (230, 230, 220), (150, 130, 90), (190, 170, 120), (70, 18)),  # morning
    4: ((70, 120, 200), (190, 210, 235), (110, 105, 95), (150, 145, 130), (40, 14)),   # day, a paved yard
    5: ((8, 10, 30), (45, 50, 90), (40, 45, 55), (70, 75, 90), (104, 16)),             # night, the hall
    6: ((6, 8, 24), (40, 40, 80), (35, 40, 50), (65, 70, 85), (20, 24)),               # night, two squads
    10: ((12, 14, 36), (55, 55, 100), (45, 40, 35), (80, 70, 60), (88, 22)),           # night, the depot
    11: ((10, 12, 30), (50, 45, 90), (40, 38, 36), (75, 70, 65), (60, 12)),            # night, rain on the depot
    12: ((14, 16, 40), (60, 58, 105), (50, 45, 40), (85, 78, 70), (110, 26)),          # night, the stores
    13: ((110, 120, 135), (175, 180, 190), (60, 85, 45), (105, 120, 90), (64, 10)),    # noon in the rain
    14: ((95, 145, 210), (200, 205, 210), (75, 100, 50), (150, 150, 140), (50, 20)),   # noon, smoke on the plain
    21: ((80, 140, 215), (205, 220, 235), (70, 110, 50), (120, 140, 90), (80, 12)),    # noon over the yard
}


def mission_picture(number):
    sky_top, sky_bottom, near, far, sun = MISSIONS[number]
    w, h = 128, 96
    pixels = []
    for y in range(h):
        for x in range(w):
            ridge = 58 + 8 * math.sin(x / 13.0 + number) + 4 * math.sin(x / 5.0 + 2 * number)
            if y >= ridge:
                t = (y - ridge) / max(1.0, h - ridge)
                c = [far[i] + (near[i] - far[i]) * t for i in range(3)]
            else:
                t = y / ridge
                c = [sky_top[i] + (sky_bottom[i] - sky_top[i]) * t for i in range(3)]
                d = math.hypot(x - sun[0], y - sun[1])
                if d < 7:
                    c = [255, 240, 200]
                elif d < 20:
                    c = [c[i] + (255 - c[i]) * 0.4 * (1 - (d - 7) / 13) for i in range(3)]
            # A thin frame so the picture reads as a photograph.
            if x in (0, w - 1) or y in (0, h - 1):
                c = [20, 20, 20]
            pixels.append((clamp(c[0]), clamp(c[1]), clamp(c[2]), 255))
    return w, h, pixels


def logo(glyphs):
    w, h, scale = 320, 64, 5
    text = "TESSAVOOR"
    pixels = [[(14, 20, 40)] * w for _ in range(h)]
    for y in range(h):
        for x in range(w):
            t = y / (h - 1)
            pixels[y][x] = (clamp(14 + 10 * t), clamp(20 + 14 * t), clamp(40 + 30 * t))
    advance = 6 * scale
    x0 = (w - (len(text) * advance - scale)) // 2
    y0 = (h - 7 * scale) // 2
    for shadow, colour in ((3, None), (0, "text")):
        for i, char in enumerate(text):
            rows = glyphs[char]
            for gy, row in enumerate(rows[:7]):
                for gx, c in enumerate(row):
                    if c != "#":
                        continue
                    for dy in range(scale):
                        for dx in range(scale):
                            px = x0 + i * advance + gx * scale + dx + shadow
                            py = y0 + gy * scale + dy + shadow
                            if 0 <= px < w and 0 <= py < h:
                                if colour is None:
                                    pixels[py][px] = (4, 6, 14)
                                else:
                                    t = (gy * scale + dy) / (7 * scale)
                                    pixels[py][px] = (clamp(255 - 120 * t), clamp(255 - 70 * t), 255)
    return w, h, [(r, g, b, 255) for row in pixels for (r, g, b) in row]


def backdrop():
    w, h = 640, 480
    pixels = []
    for y in range(h):
        for x in range(w):
            t = y / (h - 1)
            r, g, b = 8 + 10 * t, 14 + 20 * t, 36 + 30 * (1 - abs(t - 0.6))
            horizon = math.exp(-((y - 300) / 40.0) ** 2)
            r, g, b = r + 30 * horizon, g + 50 * horizon, b + 70 * horizon
            if x % 32 == 0 or y % 32 == 0:
                r, g, b = r + 10, g + 14, b + 22
            pixels.append((clamp(r), clamp(g), clamp(b), 255))
    return w, h, pixels


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    parser.add_argument("--game-only", action="store_true", help="only the loading screen and common game archives")
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    with tempfile.TemporaryDirectory() as work:
        if not args.game_only:
            make(tool, work)
            print("wrote", os.path.join(MENU, "mainmenu.res"), "and", os.path.join(MENU, "missionsprites.res"))
        make_game(tool, work)
    print("wrote", os.path.join(MENU, "loadingscreen.res"), "and the common font, sprite and texture archives")


def make(tool, work):
    glyphs = read_glyphs()
    cells = design_cells(glyphs)
    members = []

    def member(name, source):
        members.append("LOCAL:menusystem/%s=%s" % (name, source))

    def sprite(name, image, *options):
        w, h, pixels = image
        source = os.path.join(work, name.replace(".spr", ".tga"))
        targa(source, w, h, pixels)
        out = os.path.join(work, name)
        run(tool, "makesprite", out, source, *options)
        return out

    for index in range(1, 9):
        member("frame_%d.spr" % index, sprite("frame_%d.spr" % index, frame_tile(index)))
    member("pointer.spr", sprite("pointer.spr", pointer()))
    member("glow.spr", sprite("glow.spr", glow(), "--format", "3"))
    member("crosshair.spr", sprite("crosshair.spr", crosshair(1)))
    member("crosshair-t.spr", sprite("crosshair-t.spr", crosshair(2)))
    for index, image in ((1, arrow("up")), (2, arrow("down")), (3, knob(16, 10))):
        member("slidevert_%d.spr" % index, sprite("slidevert_%d.spr" % index, image))
    for index, image in ((1, arrow("left")), (2, arrow("right")), (3, knob(10, 16))):
        member("arrow_%d.spr" % index, sprite("arrow_%d.spr" % index, image))
    for name, scale, bold in FONTS:
        page_w, page_h, page, metrics = build_font(cells, scale, bold)
        page_path = os.path.join(work, name + ".tga")
        targa(page_path, page_w, page_h, page)
        metrics_path = os.path.join(work, name + ".txt")
        with open(metrics_path, "w") as f:
            f.write(metrics)
        out = os.path.join(work, name + ".fnt")
        run(tool, "makefont", page_path, metrics_path,
            out)
        member(name + ".fnt", out)
    for name, image in (("logo", logo(glyphs)), ("backdrop", backdrop())):
        w, h, pixels = image
        source = os.path.join(work, name + ".tga")
        targa(source, w, h, pixels)
        out = os.path.join(work, name + ".jpg")
        run(tool, "makejpeg", source, out, "--quality", "92")
        member(name + ".jpg", out)
    member("readme.txt", os.path.join(MENU, "src", "readme.txt"))
    run(tool, "pack", "--format", "ires", "--list", "LOCAL:menusystem", "menusystem/mainmenu.res", *members)

    missions = []
    for number in sorted(MISSIONS):
        out = sprite("mission%02d.spr" % number, mission_picture(number))
        missions.append("LOCAL:menusystem/missionsprites/mission%02d.spr=%s" % (number, out))
    run(tool, "pack", "--format", "ires", "--list", "LOCAL:menusystem/missionsprites",
        "menusystem/missionsprites.res", *missions)


# ---------------------------------------------------------------------------
# The loading screen and the common game archives

# The loading screen's fonts by screen-width class: (class, small scale, big scale).
LOAD_FONTS = (("640", 1, 2), ("800", 1, 2), ("1024", 2, 3), ("1280", 2, 4))
# The in-game fonts of each archive: font1 .. font4 (font4 bold) and fontmp
# (the multiplayer lines, bold), as scales.
GAME_FONTS = (("fonts_lo", (1, 1, 2, 1, 1)), ("fonts_med", (1, 2, 3, 1, 1)), ("fonts_hi", (2, 3, 4, 2, 2)))


def town_picture(w, h, sky_top, sky_bottom, ground, windows, seed):
    """A town seen across a field: a sky gradient, two rows of houses with
    pitched roofs (the far row paler), a few lit windows and the field."""
    import random
    rng = random.Random(seed)
    pixels = [[None] * w for _ in range(h)]
    horizon = int(h * 0.62)
    for y in range(h):
        t = y / max(1, horizon)
        row = [clamp(sky_top[i] + (sky_bottom[i] - sky_top[i]) * min(1.0, t)) for i in range(3)]
        for x in range(w):
            pixels[y][x] = tuple(row)

    def house_row(base, height_range, colour, lit):
        x = -rng.randint(0, 30)
        while x < w:
            width = rng.randint(w // 16, w // 8)
            wall = rng.randint(*height_range)
            roof = width // 3
            for px in range(max(0, x), min(w, x + width)):
                centre = abs(px - (x + width / 2)) / (width / 2)
                top = base - wall - int(roof * (1 - centre))
                for py in range(max(0, top), base):
                    pixels[py][px] = colour
            if lit:
                for wy in range(base - wall + 8, base - 10, 22):
                    for wx in range(x + 8, x + width - 14, 20):
                        if rng.random() < 0.35:
                            for py in range(wy, min(base, wy + 9)):
                                for px in range(max(0, wx), min(w, wx + 7)):
                                    pixels[py][px] = windows
            x += width + rng.randint(0, 8)

    far = tuple(clamp((sky_bottom[i] + ground[i]) / 2) for i in range(3))
    house_row(horizon - 6, (h // 12, h // 7), far, False)
    near = tuple(clamp(c * 0.45) for c in ground)
    house_row(horizon + 8, (h // 8, h // 5), near, True)
    for y in range(horizon + 8, h):
        t = (y - horizon) / (h - horizon)
        for x in range(w):
            grain = rng.randint(-6, 6)
            pixels[y][x] = tuple(clamp(ground[i] * (0.7 + 0.3 * t) + grain) for i in range(3))
    return w, h, [(r, g, b, 255) for row in pixels for (r, g, b) in row]


def make_game(tool, work):
    glyphs = read_glyphs()
    cells = design_cells(glyphs)

    def font(name, scale, bold, out):
        page_w, page_h, page, metrics = build_font(cells, scale, bold)
        page_path = os.path.join(work, name + ".tga")
        targa(page_path, page_w, page_h, page)
        metrics_path = os.path.join(work, name + ".txt")
        with open(metrics_path, "w") as f:
            f.write(metrics)
        run(tool, "makefont", page_path, metrics_path, out)
        return out

    os.makedirs(os.path.join(DATA, "common", "fonts"), exist_ok=True)
    for width_class, small, big in LOAD_FONTS:
        font("loadfontsmall" + width_class, small, False, "common/fonts/loadfontsmall%s.fnt" % width_class)
        font("loadfontbig" + width_class, big, True, "common/fonts/loadfontbig%s.fnt" % width_class)
    for archive, scales in GAME_FONTS:
        members = []
        for index, (name, bold) in enumerate((("font1", False), ("font2", False), ("font3", False),
                                              ("font4", True), ("fontmp", True))):
            out = font("%s_%s" % (archive, name), scales[index], bold, os.path.join(work, "%s_%s.fnt" % (archive, name)))
            members.append("LOCAL:common/fonts/%s.fnt=%s" % (name, out))
        run(tool, "pack", "--format", "ires", "--list", "LOCAL:common/fonts", "common/fonts/%s.res" % archive, *members)

    run(tool, "pack", "--format", "ires", "common/sprites/sprites.res",
        "LOCAL:common/sprites/battery.spr=common/sprites/battery.spr")
    run(tool, "pack", "--format", "ires", "common/textures/textures.res",
        "LOCAL:common/textures/shadow1.tex=common/src/shadow1.tex",
        "LOCAL:common/textures/bloodpool.tex=common/src/bloodpool.tex")

    pictures = []
    # Any mission: the town at dusk. Mission 1 (the town's outer district at dawn).
    for name, image in (("loading", town_picture(640, 480, (18, 22, 48), (150, 90, 70), (52, 56, 40),
                                                 (255, 214, 130), 7)),
                        ("loading01", town_picture(640, 480, (70, 100, 160), (235, 190, 150), (88, 100, 60),
                                                   (255, 236, 190), 11))):
        w, h, pixels = image
        source = os.path.join(work, name + ".tga")
        targa(source, w, h, pixels)
        out = os.path.join(work, name + ".jpg")
        run(tool, "makejpeg", source, out, "--quality", "90")
        pictures.append("LOCAL:menusystem/%s.jpg=%s" % (name, out))
    run(tool, "pack", "--format", "ires", "menusystem/loadingscreen.res", *pictures)


if __name__ == "__main__":
    main()
