#!/usr/bin/env python3
"""Makes the height maps of the sample terrain level.

  levels/terrain/objects.qsc            a Terrain (400 x 400 m) with a 128 x 128
                                        base map, a 64 x 64 detail map over its
                                        middle 100 m, two TerrainMaterials and a
                                        DiscardTask (written by hand)
  levels/terrain/heightmaps/heightmaps.res
                                        the grids of both maps (heightmap000.thm,
                                        .tmm, .tlm and heightmap001.*), made by
                                        `tessavoor-tool terrain --press Generate
                                        --press "Calculate preview lightmaps"
                                        --steps 4 --write` with a fixed seed
                                        time (the .tlm lightmaps lit at noon);
                                        the .tmm material grids are then laid
                                        out here from the heights: rock (ID 1)
                                        where the ground is steeper than 15
                                        degrees, grass (ID 0) elsewhere, so
                                        that both materials and the blend
                                        along their borders show; archived
                                        with `pack`
  levels/terrain/textures/grass.tex, rock.tex
                                        the two ground textures of the
                                        TerrainMaterials, made with
                                        `tessavoor-tool maketex` from PNG
                                        images drawn here (textures/src)

Usage: scripts/make_terrain_sample.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the result is committed.
"""
import argparse
import math
import os
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
LEVEL = os.path.join("levels", "terrain")
# The milliseconds "Generate" seeds from: fixed, so that the grids are the same on every run.
SEED_TIME = "20261214"
# The maps of objects.qsc: ID, samples a side, extent (metres).
MAPS = ((0, 128, 400.0), (1, 64, 100.0))
METRE = 4096.0
# Material IDs of the two TerrainMaterials, and the slope beyond which the ground is rock.
GRASS, ROCK = 0, 1
ROCK_SLOPE_DEGREES = 15.0


def write_png(path, width, height, pixel):
    """pixel(x, y) -> (r, g, b); an 8-bit RGBA PNG, top row first."""
    import struct
    import zlib
    rows = []
    for y in range(height):
        row = b"\0"
        for x in range(width):
            r, g, b = pixel(x, y)
            row += bytes([r, g, b, 255])
        rows.append(row)

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    header = struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)
    with open(path, "wb") as f:
        f.write(b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", header) + chunk(b"IDAT", zlib.compress(b"".join(rows), 9)) +
                chunk(b"IEND", b""))


def ground(base, amount, fx, fy):
    """A tiling ground pattern: the base colour with a gentle wave over it."""
    def pixel(x, y):
        w = math.sin(2 * math.pi * x * fx / 64.0) * math.cos(2 * math.pi * y * fy / 64.0)
        return tuple(max(0, min(255, int(c + amount * w))) for c in base)
    return pixel


def lay_materials(folder):
    """Rewrites each map's .tmm grid from its .thm heights: rock where the
    ground normal (central differences, indices clamped to the map, as the
    terrain's lightmap calculation takes it) leans more than
    ROCK_SLOPE_DEGREES from the vertical, grass elsewhere."""
    import struct
    limit = math.cos(math.radians(ROCK_SLOPE_DEGREES))
    for ident, n, extent in MAPS:
        with open(os.path.join(folder, "heightmap%03d.thm" % ident), "rb") as f:
            data = f.read()
        width, height = struct.unpack_from("<ii", data, 44)
        if (width, height) != (n, n) or len(data) != 52 + 4 * n * n:
            sys.exit("make_terrain_sample: heightmap%03d.thm is not a %d x %d grid" % (ident, n, n))
        heights = struct.unpack_from("<%df" % (n * n), data, 52)
        cell = extent * METRE / n

        def h(i, j):
            return heights[min(max(j, 0), n - 1) * n + min(max(i, 0), n - 1)]

        grid = bytearray()
        for j in range(n):
            for i in range(n):
                dx, dy, dz = h(i - 1, j) - h(i + 1, j), h(i, j - 1) - h(i, j + 1), 2.0 * cell
                grid.append(ROCK if dz / math.sqrt(dx * dx + dy * dy + dz * dz) < limit else GRASS)
        path = os.path.join(folder, "heightmap%03d.tmm" % ident)
        with open(path, "rb") as f:
            header = f.read(44)
        if len(header) != 44 or struct.unpack_from("<iii", header, 32) != (0, n, n):
            sys.exit("make_terrain_sample: heightmap%03d.tmm is not a %d x %d material grid" % (ident, n, n))
        with open(path, "wb") as f:
            f.write(header + bytes(grid))
        print("map %d: %d of %d samples rock" % (ident, grid.count(ROCK), n * n))


def make_textures(tool):
    folder = os.path.join(DATA, LEVEL, "textures")
    src = os.path.join(folder, "src")
    os.makedirs(src, exist_ok=True)
    for name, base, amount, fx, fy in (("grass", (70, 120, 50), 18, 3, 2), ("rock", (130, 125, 115), 25, 2, 5)):
        image = os.path.join(src, name + ".png")
        write_png(image, 64, 64, ground(base, amount, fx, fy))
        subprocess.run([tool, "maketex", os.path.relpath(image, DATA), os.path.relpath(os.path.join(folder, name + ".tex"), DATA),
                        "--format", "3"], cwd=DATA, check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    tool = os.path.abspath(parser.parse_args().tool)
    if not os.path.exists(tool):
        sys.exit("make_terrain_sample: no tessavoor-tool at %s" % tool)
    archive = os.path.join(DATA, LEVEL, "heightmaps", "heightmaps.res")
    os.makedirs(os.path.dirname(archive), exist_ok=True)
    if os.path.exists(archive):
        os.remove(archive)
    with tempfile.TemporaryDirectory(dir=DATA) as work:
        grids = os.path.relpath(work, DATA)
        subprocess.run([tool, "terrain", os.path.join(LEVEL, "objects.qsc"), "--clock", SEED_TIME,
                        "--press", "Generate", "--press", "Calculate preview lightmaps", "--steps", "4",
                        "--write", grids], cwd=DATA, check=True, stdout=subprocess.DEVNULL)
        lay_materials(work)
        members = []
        for name in sorted(os.listdir(work)):
            members.append("%s=%s" % (name, os.path.join(grids, name)))
        subprocess.run([tool, "pack", "--format", "ires", os.path.relpath(archive, DATA)] + members, cwd=DATA,
                       check=True)
    print("wrote", os.path.relpath(archive, ROOT))
    make_textures(tool)
    print("wrote the ground textures")


if __name__ == "__main__":
    main()
