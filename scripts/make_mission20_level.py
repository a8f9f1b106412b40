#!/usr/bin/env python3
"""Makes mission 20, the test drive: a car on the terrain sample, driven by a
recorded track.

  levels/car/car.mtp            the car's package (with models/car.res and
                                textures/car.res, sources in src/); every
                                model stands on its origin, its front towards
                                +y, +z up, units of 1/4096 m:
    car_1        a red five-door hatchback 4.3 m long, 1.75 m wide and
                 1.45 m high, its origin at its centre of mass, 0.55 m
                 above the ground at rest: the lower body from 0.15 m above
                 the ground (z -0.40 m) to the waist (z 0.25 m) and the
                 cabin 1.4 m wide from 1.2 m behind to 0.8 m ahead of the
                 origin up to the roof (z 0.90 m); wheelbase 2.6 m, track
                 1.5 m. Magic vertices: 0 to 3 the tyres' ground points
                 (front left, front right, rear left, rear right) at the
                 design ride height, 4 to 11 the corners of the bumpers
                 (z -0.35 m) and of the roof, 12 the engine bay and 13 the
                 fuel tank (where the car's blasts start). Magic objects:
                 four "carwheel" on the wheel centres, "cardoor_l" and
                 "cardoor_r" on the front doors' hinges (0.5 m ahead of the
                 origin, 0.3 m below it), "carhitzone" in the engine bay
    car_d_1      the burnt-out wreck in the same place: the lower body
                 sunk to the ground (no wheels) and the cabin crushed to
                 0.55 m, charred black
    carwheel_1   a wheel 0.62 m across and 0.2 m wide (a 195/65 R15 tyre)
                 about its axle, the x axis: a twelve-sided prism
    cardoor_1    a front door 1.1 m long, 5 cm thick and 1.1 m high, hinged
                 at its origin along +z, the door running back along -y
    carhitzone_1 the engine bay's hit zone, 1.5 x 0.9 x 0.5 m (not drawn)
  missions/m20/mission.qsc      the definition (id 20, "Level20"; not in the
                                single-player order): the car package as the
                                location and the level package
  missions/m20/objects.qsc      the level: the terrain sample (its ground,
                                sky and light, levels/terrain/objects.qsc),
                                and in the Dynamic 30 the car (Car_31) on a
                                flat stretch of grass, facing +y, and its
                                track (AnimTask_32, 30 steps a second): from
                                tick 1 full thrust, from tick 26 the wheel
                                turned 0.6 of its range to the right, from
                                tick 56 straight again, the thrust off and
                                the brake on; the driver's door opens from
                                tick 85 ("Open door" is
                                "AnimTask_32.nTick >= 85"); the player
                                (level id 0) watches from 20 m down the road,
                                facing back at the car;
                                the level flow (LevelFlow_33) at noon
  missions/m20/heightmaps/heightmaps.res, textures/*.tex   the terrain
                                sample's grids and textures, copied byte for
                                byte (the level loads them from MISSION:)
  missions/m20/sounds/          the car's engine, "car_engine": a 1.6-litre
                                four-cylinder at idle (800 rpm: its firing
                                rattle at 26.7 Hz over the second order's
                                hum at 53.3 Hz), one second looped, made with
                                `tessavoor-tool makesound` and `pack`
  the images (.qvm) of the two scripts

The car's physics type (data/physicsobj/car.qsc) and its parts' magic-object
rows (data/magicobjconfig.qsc) are written by hand; their values are those of
the same car (see their comments).

Usage: scripts/make_mission20_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root after scripts/make_terrain_sample.py; the
results are committed, and a second run writes the same bytes.
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_sample_models as models  # noqa: E402
import make_sample_sounds as snd  # noqa: E402

ROOT = models.ROOT
DATA = models.DATA
M = 4096.0
CM = 40.96

TEXTURES = [("carpaint", (176, 24, 28)), ("carglass", (28, 40, 56)), ("tyre", (26, 26, 28)),
            ("rim", (170, 174, 180)), ("wreck", (22, 20, 18)), ("zone", (90, 90, 90))]
SLOT = {name: k for k, (name, _) in enumerate(TEXTURES)}

# The car's layout in metres (body frame: origin at the centre of mass, +y forward).
GROUND = -0.55          # the ground at rest, below the centre of mass
WHEEL_X = 0.75          # half the track
WHEEL_Y = 1.30          # half the wheelbase
WHEEL_RADIUS = 0.31
HALF_WIDTH = 0.875
HALF_LENGTH = 2.15
WAIST = 0.25
ROOF = 0.90
UNDERBODY = -0.40
DOOR_Y = 0.50           # the front doors' hinges
DOOR_Z = -0.30

# The terrain sample's level and the car's place on it (world units).
TERRAIN_OBJECTS = os.path.join("levels", "terrain", "objects.qsc")
CAR_X, CAR_Y = 655360.0, 122880.0      # 160 m, 30 m: the flat grass of the east plain
CAR_ID, ANIM_ID, DYNAMIC_ID, FLOW_ID = 31, 32, 30, 33
# The player watches from 20 m down the road, facing back at the car (-y): the car comes
# towards it and turns off to its left.
PLAYER = (CAR_X, CAR_Y + 20 * M, 0.0)


def sub(a, b):
    return [a[i] - b[i] for i in range(3)]


def cross(a, b):
    return [a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]]


def dot(a, b):
    return sum(a[i] * b[i] for i in range(3))


def face_normal(points, centre):
    n = cross(sub(points[1], points[0]), sub(points[2], points[0]))
    length = math.sqrt(dot(n, n))
    n = [x / length for x in n]
    mid = [sum(p[i] for p in points) / len(points) for i in range(3)]
    if dot(n, sub(mid, centre)) < 0:
        n = [-x for x in n]
    return [0.0 if abs(x) < 1e-9 else x for x in n]


def wound(base, points, triangle, normal):
    a, b, c = triangle
    n = cross(sub(points[c], points[a]), sub(points[b], points[a]))
    if dot(n, normal) < 0:
        b, c = c, b
    return "face %d %d %d" % (base + a, base + b, base + c)


def box(lo, hi, slot):
    """The six quads of the box from lo to hi (world units)."""
    x0, y0, z0 = lo
    x1, y1, z1 = hi
    corners = lambda xs, ys, zs: [[x, y, z] for x, y, z in zip(xs, ys, zs)]  # noqa: E731
    return [(corners([x0, x0, x0, x0], [y0, y1, y1, y0], [z0, z0, z1, z1]), slot),
            (corners([x1, x1, x1, x1], [y0, y0, y1, y1], [z0, z1, z1, z0]), slot),
            (corners([x0, x1, x1, x0], [y0, y0, y0, y0], [z0, z0, z1, z1]), slot),
            (corners([x0, x0, x1, x1], [y1, y1, y1, y1], [z0, z1, z1, z0]), slot),
            (corners([x0, x1, x1, x0], [y0, y0, y1, y1], [z0, z0, z0, z0]), slot),
            (corners([x0, x0, x1, x1], [y0, y1, y1, y0], [z1, z1, z1, z1]), slot)]


def solid(parts, extra=()):
    """One mesh of several boxes (lo, hi in metres, texture name), each box's faces wound about
    its own middle."""
    quads_lines = []
    for lo, hi, name in parts:
        lo_u = [v * M for v in lo]
        hi_u = [v * M for v in hi]
        centre = [(lo_u[i] + hi_u[i]) / 2 for i in range(3)]
        quads_lines.append((box(lo_u, hi_u, SLOT[name]), centre))
    return merge(quads_lines, extra)


def merge(pieces, extra):
    """Meshes of (quads, centre) pieces as one, their groups by texture slot."""
    lines, faces, per_slot = ["kind rigid"], [], {}
    for quads, centre in pieces:
        for points, slot in quads:
            base = len(lines) - 1
            normal = face_normal(points, centre)
            for k, p in enumerate(points):
                u, v = ((0, 0), (1, 0), (1, 1), (0, 1))[k]
                lines.append("vertex %.6g %.6g %.6g %.6g %.6g %.6g %g %g" % (p[0], p[1], p[2], normal[0], normal[1],
                                                                            normal[2], u, v))
            for tri in ((0, 1, 2), (0, 2, 3)):
                per_slot.setdefault(slot, []).append(wound(base, points, tri, normal))
    groups, first = [], 0
    for slot in sorted(per_slot):
        faces += per_slot[slot]
        groups.append("group %d %d %d" % (slot, first, len(per_slot[slot])))
        first += len(per_slot[slot])
    return "\n".join(lines + faces + groups + list(extra)) + "\n"


def wheel_quads(sides=12):
    """The tyre's tread and two side faces (each side a fan of quads to the hub), axle along x."""
    half, r = 0.10 * M, WHEEL_RADIUS * M
    rim = 0.19 * M
    ring = [(math.cos(2 * math.pi * (k + 0.5) / sides), math.sin(2 * math.pi * (k + 0.5) / sides))
            for k in range(sides)]
    quads = []
    for k in range(sides):
        (c0, s0), (c1, s1) = ring[k], ring[(k + 1) % sides]
        quads.append(([[-half, r * c0, r * s0], [half, r * c0, r * s0], [half, r * c1, r * s1],
                       [-half, r * c1, r * s1]], SLOT["tyre"]))
        for x in (-half, half):
            quads.append(([[x, r * c0, r * s0], [x, r * c1, r * s1], [x, rim * c1, rim * s1],
                           [x, rim * c0, rim * s0]], SLOT["tyre"]))
            quads.append(([[x, rim * c0, rim * s0], [x, rim * c1, rim * s1], [x, 0, 0], [x, 0, 0]], SLOT["rim"]))
    return quads


def wheel():
    """The tyre and rim as one mesh: quads as merge() lays them out, the hub's fan as triangles."""
    lines, per_slot = ["kind rigid"], {}
    for points, slot in wheel_quads():
        hub = points[2] == points[3]
        pts = points[:3] if hub else points
        normal = [1.0 if points[0][0] > 0 else -1.0, 0.0, 0.0] if hub else face_normal(points, [0, 0, 0])
        base = len(lines) - 1
        for k, p in enumerate(pts):
            u, v = ((0, 0), (1, 0), (1, 1), (0, 1))[k]
            lines.append("vertex %.6g %.6g %.6g %.6g %.6g %.6g %g %g" % (p[0], p[1], p[2], normal[0], normal[1],
                                                                        normal[2], u, v))
        for tri in ((0, 1, 2),) if hub else ((0, 1, 2), (0, 2, 3)):
            per_slot.setdefault(slot, []).append(wound(base, pts, tri, normal))
    faces, groups, first = [], [], 0
    for slot in sorted(per_slot):
        faces += per_slot[slot]
        groups.append("group %d %d %d" % (slot, first, len(per_slot[slot])))
        first += len(per_slot[slot])
    return "\n".join(lines + faces + groups + ["collision 3", "mvtx 0 0 0 -1"]) + "\n"


def car_magic():
    """The car's magic vertices (numbered as the physics type reads them) and magic objects."""
    lines = []
    for x, y in ((-WHEEL_X, WHEEL_Y), (WHEEL_X, WHEEL_Y), (-WHEEL_X, -WHEEL_Y), (WHEEL_X, -WHEEL_Y)):
        lines.append("mvtx %g %g %g -1" % (x * M, y * M, GROUND * M))
    for y in (HALF_LENGTH, -HALF_LENGTH):
        for x in (-HALF_WIDTH, HALF_WIDTH):
            lines.append("mvtx %g %g %g -1" % (x * M, y * M, -0.35 * M))
    for y in (0.8, -1.2):
        for x in (-0.70, 0.70):
            lines.append("mvtx %g %g %g -1" % (x * M, y * M, ROOF * M))
    lines.append("mvtx 0 %g 0 -1" % (1.6 * M))          # 12: the engine bay
    lines.append("mvtx 0 %g %g -1" % (-1.4 * M, -0.30 * M))   # 13: the fuel tank
    for x, y in ((-WHEEL_X, WHEEL_Y), (WHEEL_X, WHEEL_Y), (-WHEEL_X, -WHEEL_Y), (WHEEL_X, -WHEEL_Y)):
        lines.append("magic carwheel %g %g %g 1 0 0 0 1 0" % (x * M, y * M, (GROUND + WHEEL_RADIUS) * M))
    lines.append("magic cardoor_l %g %g %g 1 0 0 0 1 0" % (-(HALF_WIDTH + 0.03) * M, DOOR_Y * M, DOOR_Z * M))
    lines.append("magic cardoor_r %g %g %g 1 0 0 0 1 0" % ((HALF_WIDTH + 0.03) * M, DOOR_Y * M, DOOR_Z * M))
    lines.append("magic carhitzone 0 %g %g 1 0 0 0 1 0" % (1.6 * M, 0.0))
    return lines


def car():
    parts = [((-HALF_WIDTH, -HALF_LENGTH, UNDERBODY), (HALF_WIDTH, HALF_LENGTH, WAIST), "carpaint"),
             ((-0.70, -1.2, WAIST), (0.70, 0.8, ROOF), "carglass")]
    return solid(parts, ["collision 3"] + car_magic())


def wreck():
    parts = [((-HALF_WIDTH, -HALF_LENGTH, GROUND), (HALF_WIDTH, HALF_LENGTH, 0.05), "wreck"),
             ((-0.70, -1.2, 0.05), (0.70, 0.8, 0.55 + GROUND + 0.55), "wreck")]
    extra = ["collision 3"] + [line for line in car_magic() if line.startswith("mvtx")]
    return solid(parts, extra)


MODELS = [
    ("car_1", car, ["carpaint", "carglass"]),
    ("car_d_1", wreck, ["wreck"]),
    ("carwheel_1", wheel, ["tyre", "rim"]),
    ("cardoor_1", lambda: solid([((-0.025, -1.1, 0.0), (0.025, 0.0, 1.1), "carpaint")], ["collision 3"]),
     ["carpaint"]),
    ("carhitzone_1", lambda: solid([((-0.75, -0.45, -0.25), (0.75, 0.45, 0.25), "zone")]), ["zone"]),
]


def description():
    lines = ["# The car's package: a hatchback, its wreck, wheel, door and engine-bay hit zone",
             "# (scripts/make_mission20_level.py)."]
    lines += ["texture %s" % name for name, _ in TEXTURES]
    lines += ["mesh %s" % name[:-2] for name, _, _ in MODELS]
    lines += ["gtt %d" % k for k in range(len(TEXTURES))]
    # A model binds its mesh's texture slots, which are the package's slots in order.
    lines += ["model %s %d %s" % (name, k, " ".join(str(s) for s in range(len(TEXTURES))))
              for k, (name, _, _) in enumerate(MODELS)]
    return "\n".join(lines) + "\n"


def ground_heights(tool, points):
    """The terrain sample's ground under each (x, y) point, as the terrain tool answers."""
    args = [tool, "terrain", TERRAIN_OBJECTS, "--mission", os.path.join("levels", "terrain")]
    for x, y in points:
        args += ["--z", "%.0f,%.0f" % (x, y)]
    result = subprocess.run(args, cwd=DATA, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("terrain query failed:\n%s%s" % (result.stdout, result.stderr))
    heights = []
    for line in result.stdout.splitlines():
        words = line.split()
        # z X Y height H normal NX NY NZ ...
        if len(words) >= 5 and words[0] == "z" and words[3] == "height":
            heights.append(float(words[4]))
    if len(heights) != len(points):
        sys.exit("terrain query: %d heights for %d points:\n%s" % (len(heights), len(points), result.stdout))
    return heights


def level(tool):
    """The terrain level with the car and its track; the car's height from the ground under its wheels."""
    wheels = [(CAR_X + x * M, CAR_Y + y * M) for x, y in ((-WHEEL_X, WHEEL_Y), (WHEEL_X, WHEEL_Y),
                                                          (-WHEEL_X, -WHEEL_Y), (WHEEL_X, -WHEEL_Y))]
    ahead = [(CAR_X + dx * M, CAR_Y + dy * M) for dx in (-5, 0, 5, 10) for dy in (0, 10, 20, 30)]
    heights = ground_heights(tool, wheels + ahead)
    under = heights[:4]
    # The stretch the car drives over must be one a car can: no slope above 6 degrees.
    spread = max(heights) - min(heights)
    if spread > math.tan(math.radians(6)) * 35 * M:
        sys.exit("the car's stretch of terrain is too steep (%.2f m of rise)" % (spread / M))
    z = max(under) - GROUND * M
    with open(os.path.join(DATA, TERRAIN_OBJECTS)) as source:
        terrain = source.read()
    car_params = ('Task_DeclareParameters("Car", "Position", "ObjectPos", "Orientation", "Real32x9",\n'
                  '  "Original Thrust", "Real32", "Speed", "Real32x3", "Model", "String16", '
                  '"Collision detection", "bool8",\n'
                  '  "Force Z", "bool8", "Open door", "VarString", "Can fire", "VarString", '
                  '"Play sound", "VarString",\n'
                  '  "ViewCone Alpha (degrees)", "Degrees", "ViewCone Gamma (degrees)", "Degrees",\n'
                  '  "ViewCone Length (meter)", "Real32", "Barrel model", "String16", "Rotationsound", '
                  '"String16",\n'
                  '  "Min Alpha (deg)", "Real32", "Max Alpha (deg)", "Real32", "Max Gamma (deg)", "Real32", '
                  '"Ammo", "Int32",\n'
                  '  "Alpha speed (deg/sec)", "Real32", "Gamma speed (deg/sec)", "Real32", '
                  '"Beta speed (deg/sec)", "Real32",\n'
                  '  "Accuracy", "Real32", "WeaponID", "String32");\n')
    player_params = ('Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", '
                     '"String16", "Team", "Int32",\n  "Weapon", "VarString", "1st Person Model", "String16");\n'
                     'Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", '
                     '"Mapcomputer unavailable expression",\n  "VarString");\n')
    flow_params = ('Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", '
                   '"VarString",\n  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", "Real32");\n')
    anim_params = 'Task_DeclareParameters("AnimTask", "TargetID", "Int32", "Initial run", "bool8", "AnimData", "AnimData");\n'
    # The track: (channel, value) entries, channel 32 a wait in ticks. Channel 1 is the thrust,
    # 0 the steering (1 full right), 3 the brake (-1 released). Tick 0 resets the car, so the
    # thrust is set from tick 1.
    track = [(3, -1), (0, 0), (32, 1), (1, 1.0), (32, 25), (0, 0.6), (32, 30), (0, 0), (1, 0), (3, 1), (32, 60)]
    entries = ", ".join("%d, %g" % entry for entry in track)
    car_task = ('  Task_New(%d, "Car", "Hatchback", %.0f, %.0f, %.1f, 0, 0, 0, 0, 0, 0, 0, "car_1",\n'
                '    TRUE, FALSE, "AnimTask_%d.nTick >= 85", "", "", 90, 90, 50, "661_04_1", "", 0, 90, 360, '
                '10000, 360, 360, 1000,\n'
                '    0.3, "WEAPON_ID_M2HB"),\n') % (CAR_ID, CAR_X, CAR_Y, z, ANIM_ID)
    anim_task = '  Task_New(%d, "AnimTask", "Test drive", %d, TRUE, %d, %s),\n' % (ANIM_ID, CAR_ID, len(track), entries)
    player = ('  Task_New(0, "HumanPlayer", "Player", %.0f, %.0f, %.1f, 3.14159265, "velko_1", 0, "", "000_01_1",\n'
              '    Task_New(-1, "HumanPlayerInput", "Input", "", "")));\n') % PLAYER
    text = ("// Mission 20: the test drive on the terrain sample (scripts/make_mission20_level.py).\n" + terrain +
            car_params + player_params + anim_params + 'Task_New(%d, "Dynamic", "",\n' % DYNAMIC_ID + car_task +
            anim_task + player + flow_params +
            'Task_New(%d, "LevelFlow", "Flow", %.0f, %.0f, 4096, 12.0, "", "", FALSE, 0);\n' % (FLOW_ID, CAR_X, CAR_Y))
    return text


MISSION = """// Mission 20: a car's test drive on the terrain sample (scripts/make_mission20_level.py).
DefineMission(20, "T", "W", "N", "X",
              "Test Drive",
              "Watch the hatchback accelerate, turn, brake and open its door.",
              "Noon",
              "missions/m20",
              "levels/car",
              "levels/car",
              "car",
              "car",
              "mission20.spr");
"""


def make_sounds(tool):
    """The engine's loop through makesound, the archive through pack, the definition's script."""
    folder = os.path.join("missions", "m20", "sounds")
    os.makedirs(os.path.join(DATA, folder), exist_ok=True)
    with tempfile.TemporaryDirectory() as work:
        source = os.path.join(work, "car_engine_pcm.wav")
        snd.riff(source, 1, snd.RATE, [(s,) for s in snd.to_pcm(snd.hum_loop(2001, 1.0, 53.3, 26.7), 0.7)])
        sample = os.path.join(work, "car_engine.wav")
        snd.run([tool, "makesound", source, sample], DATA)
        snd.run([tool, "pack", "--format", "ires", os.path.join(folder, "sounds.res"),
                 "LOCAL:%s/car_engine.wav=%s" % (folder, sample)], DATA)
    write(os.path.join(folder, "sounds.qsc"),
          'DefineSound("car_engine", "car_engine", %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, -1, -1, -1, '
          '%8.08f, TRUE);\n' % (0, 0, 0, 0.8, 2.0, 60.0, -1.0))


def write(path, text):
    os.makedirs(os.path.dirname(os.path.join(DATA, path)), exist_ok=True)
    with open(os.path.join(DATA, path), "wb") as out:
        out.write(text.encode() if isinstance(text, str) else text)


def copy_terrain(folder):
    """The terrain sample's grids and textures into a mission folder, byte for byte."""
    for name in (os.path.join("heightmaps", "heightmaps.res"), os.path.join("textures", "grass.tex"),
                 os.path.join("textures", "rock.tex"), os.path.join("textures", "clouds.tex")):
        target = os.path.join(DATA, folder, name)
        os.makedirs(os.path.dirname(target), exist_ok=True)
        shutil.copyfile(os.path.join(DATA, "levels", "terrain", name), target)


def compile_scripts(tool, folder, scripts):
    """Each script of the folder compiled to its image; the listing beside it is not kept."""
    for script in scripts:
        models.run(tool, "compile", os.path.join(folder, script + ".qsc"))
        listing = os.path.join(DATA, folder, script + ".qas")
        if os.path.exists(listing):
            os.remove(listing)

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission20_level: no tessavoor-tool at %s" % tool)
    models.package(tool, os.path.join("levels", "car"), "car", description(),
                   [(name[:-2], make()) for name, make, _ in MODELS], TEXTURES)
    folder = os.path.join("missions", "m20")
    for source, target in ((os.path.join("levels", "terrain", "heightmaps", "heightmaps.res"),
                            os.path.join(folder, "heightmaps", "heightmaps.res")),
                           (os.path.join("levels", "terrain", "textures", "grass.tex"),
                            os.path.join(folder, "textures", "grass.tex")),
                           (os.path.join("levels", "terrain", "textures", "rock.tex"),
                            os.path.join(folder, "textures", "rock.tex")),
                           (os.path.join("levels", "terrain", "textures", "clouds.tex"),
                            os.path.join(folder, "textures", "clouds.tex"))):
        os.makedirs(os.path.dirname(os.path.join(DATA, target)), exist_ok=True)
        shutil.copyfile(os.path.join(DATA, source), os.path.join(DATA, target))
    make_sounds(tool)
    write(os.path.join(folder, "mission.qsc"), MISSION)
    write(os.path.join(folder, "objects.qsc"), level(tool))
    for script in ("mission", "objects", os.path.join("sounds", "sounds")):
        models.run(tool, "compile", os.path.join(folder, script + ".qsc"))
        # The listing beside the image is not kept.
        listing = os.path.join(DATA, folder, script + ".qas")
        if os.path.exists(listing):
            os.remove(listing)
    print("wrote", os.path.join("data", "levels", "car", "car.mtp"), "and", os.path.join("data", folder))


if __name__ == "__main__":
    main()
