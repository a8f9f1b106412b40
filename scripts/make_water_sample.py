#!/usr/bin/env python3
"""Makes the sample water level: a pond in a pit of the terrain.

  levels/water/objects.qsc              a Terrain (200 x 200 m) with one 64 x 64
                                        map and one TerrainMaterial (earth,
                                        ID 0, the material of every sample), a
                                        Water (60 x 60 m, its level 1 m below
                                        the rim) with two WaterLayers
  levels/water/heightmaps/heightmap000.thm
                                        the map's heights: flat ground at 0 with
                                        a round pit (40 m across the rim, 6 m
                                        deep, smooth sides) around the origin
  levels/water/textures/water.tex, waterenv.tex, earth.tex
                                        the body's low-detail textures and the
                                        ground's texture, made with
                                        `tessavoor-tool maketex` from PNG
                                        images drawn here (textures/src)

Usage: scripts/make_water_sample.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the result is committed.
"""
import argparse
import math
import os
import struct
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from make_terrain_sample import ground, write_png  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
LEVEL = os.path.join("levels", "water")
METRE = 4096.0

# The terrain: its map covers the whole terrain.
TERRAIN_SIZE = 200.0
MAP_SAMPLES = 64
# The pit: rim radius and depth (metres).
PIT_RADIUS = 40.0
PIT_DEPTH = 6.0
# The water: half side (metres), level (metres, relative to the ground).
WATER_SIZE = 30.0
WATER_LEVEL = -1.0

OBJECTS = """Task_DeclareParameters("Terrain", "Position", "ObjectPos", "World width", "Real32", "World height", "Real32");
Task_DeclareParameters("TerrainMap", "ID", "Int32", "Map width", "Int32", "Map height", "Int32",
  "Position", "ObjectPos", "World width", "Real32", "World height", "Real32");
Task_DeclareParameters("TerrainMaterial", "ID", "Int32", "Game material", "Int32", "Texture", "String256",
  "Texture scale", "Real32");
Task_DeclareParameters("Water", "Position", "ObjectPos", "Size", "Real32", "Detail", "Real32", "Alpha", "Real32",
  "UV Scale", "Real32", "Texture", "String256", "Envmap", "String256", "Diffuse Color", "RGB",
  "Specular Color", "RGB", "Absorption length (depth) (m)", "Real32", "Resource list", "String16",
  "Environmental map index", "VarString");
Task_DeclareParameters("WaterLayer", "Frequency", "Real32", "Amplitude", "Real32", "Speed", "Real32",
  "Angle", "Real32");
Task_New(1, "Static", "",
  Task_New(2, "Terrain", "Ground", 0, 0, 0, {size:g}, {size:g},
    Task_New(3, "TerrainMap", "Base", 0, {samples}, {samples}, 0, 0, 0, {size:g}, {size:g}),
    Task_New(4, "TerrainMaterial", "Earth", 0, 0, "earth.tex", 10)));
Task_New(10, "Water", "Pond", 0, 0, {level:g}, {water:g}, 0.2, 0.6, 4, "water.tex", "waterenv.tex",
  0.1, 0.25, 0.3, 0.6, 0.6, 0.5, 3.5, "", "",
  Task_New(11, "WaterLayer", "Swell", 20, 0.1, 1, 30),
  Task_New(12, "WaterLayer", "Chop", 7, 0.04, 2.5, 120));
"""


def pit_height(x, y):
    """Ground height (world units) at a point (metres): 0 outside the rim,
    a cosine bowl of PIT_DEPTH inside it."""
    r = math.hypot(x, y)
    if r >= PIT_RADIUS:
        return 0.0
    return -PIT_DEPTH * METRE * 0.5 * (1.0 + math.cos(math.pi * r / PIT_RADIUS))


def write_heights(path):
    """A ".thm" grid: the format word (the float 0.01), kind 2 at 32, width
    and height at 44 and 48, then the samples row by row (little-endian
    floats), each at the centre of its cell."""
    header = bytearray(52)
    struct.pack_into("<I", header, 0, 0x3C23D70A)
    struct.pack_into("<i", header, 32, 2)
    struct.pack_into("<ii", header, 44, MAP_SAMPLES, MAP_SAMPLES)
    cell = TERRAIN_SIZE / MAP_SAMPLES
    samples = bytearray()
    for row in range(MAP_SAMPLES):
        y = -TERRAIN_SIZE / 2 + (row + 0.5) * cell
        for column in range(MAP_SAMPLES):
            x = -TERRAIN_SIZE / 2 + (column + 0.5) * cell
            samples += struct.pack("<f", pit_height(x, y))
    with open(path, "wb") as f:
        f.write(bytes(header) + bytes(samples))


def ripples(base, amount):
    """A tiling pattern of crossing waves over the base colour."""
    def pixel(x, y):
        w = 0.5 * (math.sin(2 * math.pi * (x + 2 * y) / 64.0) + math.sin(2 * math.pi * (3 * x - y) / 64.0))
        return tuple(max(0, min(255, int(c + amount * w))) for c in base)
    return pixel


def sky(x, y):
    """The reflection texture: a sky brightening toward its horizon row."""
    t = y / 63.0
    return (int(90 + 120 * t), int(130 + 100 * t), int(200 + 50 * t))


def make_textures(tool):
    folder = os.path.join(DATA, LEVEL, "textures")
    src = os.path.join(folder, "src")
    os.makedirs(src, exist_ok=True)
    for name, pixel in (("water", ripples((40, 80, 110), 30)), ("waterenv", sky),
                        ("earth", ground((105, 85, 60), 20, 2, 3))):
        image = os.path.join(src, name + ".png")
        write_png(image, 64, 64, pixel)
        subprocess.run([tool, "maketex", os.path.relpath(image, DATA),
                        os.path.relpath(os.path.join(folder, name + ".tex"), DATA), "--format", "3"],
                       cwd=DATA, check=True, stdout=subprocess.DEVNULL)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    tool = os.path.abspath(parser.parse_args().tool)
    if not os.path.exists(tool):
        sys.exit("make_water_sample: no tessavoor-tool at %s" % tool)
    level = os.path.join(DATA, LEVEL)
    os.makedirs(os.path.join(level, "heightmaps"), exist_ok=True)
    with open(os.path.join(level, "objects.qsc"), "w") as f:
        f.write(OBJECTS.format(size=TERRAIN_SIZE, samples=MAP_SAMPLES, level=WATER_LEVEL * METRE,
                               water=WATER_SIZE))
    write_heights(os.path.join(level, "heightmaps", "heightmap000.thm"))
    print("wrote", os.path.relpath(level, ROOT))
    make_textures(tool)
    print("wrote the water textures")


if __name__ == "__main__":
    main()
