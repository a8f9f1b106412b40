#!/usr/bin/env python3
"""Makes the sample model packages from text descriptions.

  common/common.mtp    models "missing", "box0", "box1" (24-vertex cubes),
                       "quad0" (a lightmapped quad), "skin0" (a 2-bone skinned
                       mesh with one morph target); the shadow volume "box0_sv";
                       the animation "wave"; four textures; "minefield" (6 x 6 m
                       of ground, corner stakes and four anti-tank mines)
  common/new.mtp       an empty package
  locations/town/town.mtp   "post0", on a texture and mesh of "common"
  levels/sample/sample.mtp  "box3" and "slab0"
  levels/models/models.mtp  "glass0" (an opaque quad behind a blended one)
  levels/world/world.mtp    "box" (1 m, magic vertices at its corners and face centres), "slab"
                            (10 x 10 x 0.5 m), "post" (carries a "lamp") and
                            "wall" (10 x 0.25 x 3 m of glass, material 4),
                            the usable objects and "pillar" (a charge's placing spot),
                            each with collision sets
  levels/bones/bones.mtp    "walker" (a skinned figure of 4 bones, tree 2, 1,
                            0, 0, with a skin collision set) and its
                            animations "walk" and "wave" (their descriptions
                            in levels/bones/src/walker_*.anim)
  levels/paths/paths.mtp    "rail" (a 10 m bar cut into 20 sections along x,
                            so that it bends smoothly along a spline, with
                            collision sets), "waypoint" (a 0.25 m marker
                            cube) and "pathbox" (a 1 m box with collision sets)
  levels/building/building.mtp  "house" (a lightmapped facade carrying the
                            rooms "lobby" and "study", joined by portals),
                            "backdrop" and "chair"
  levels/forest/forest.mtp  "tree0" and "tree1", the two levels of detail of
                            one tree (a trunk, then a leaf part of crossed
                            double-sided quads with the leaf flag 0x02, its
                            vertices in wind groups 0 and 1) on one texture
                            (bark above, leaves below)
each with textures/NAME.res and models/NAME.res beside it. The descriptions
(.desc) and textures (.tex) are written to a src/ folder beside each package
and kept with the data; meshes, animations and packages are made with
`tessavoor-tool makemesh`, `makeanim`, `makemtp` and archived with `pack`.

Usage: scripts/make_sample_models.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the results are committed.
"""
import argparse
import math
import os
import struct
import subprocess
import sys

import human_models
import weapon_attachments

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")


def tex(colour):
    """An 8 x 8 single texture (QIMG kind 2) of one A1R5G5B5 colour, or of one
    A8R8G8B8 colour when an alpha is given."""
    if len(colour) == 4:
        r, g, b, a = colour
        pixel = (a << 24) | (r << 16) | (g << 8) | b
        return b"QIMG" + struct.pack("<IH6xHHHH", 2, 0, 32, 8, 8, 3) + struct.pack("<I", pixel) * 64
    r, g, b = colour
    pixel = 0x8000 | ((r >> 3) << 10) | ((g >> 3) << 5) | (b >> 3)
    header = b"QIMG" + struct.pack("<IH6xHHHH", 2, 0, 16, 8, 8, 2)
    return header + struct.pack("<H", pixel) * 64


def cube(size, slot=0):
    """A cube of 24 vertices (four per side, each side its own normal) and 12 triangles."""
    return block(size, size, size, slot)


def block(sx, sy, sz, slot=0, extra=()):
    """A box of sx x sy x sz centred on the origin, as cube() lays it out, with further directives.

    Its triangles turn clockwise seen from outside, as every mesh's do: the device draws the
    faces that turn clockwise on screen, and each face normal (p2 - p0) x (p1 - p0) points out
    of the box, as traces and contacts read it."""
    hs = (sx / 2.0, sy / 2.0, sz / 2.0)
    sides = [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, -1, 0), (0, 0, 1)),
             ((0, 1, 0), (-1, 0, 0), (0, 0, 1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
    lines = ["kind rigid"]
    faces = []
    for s, (n, u, v) in enumerate(sides):
        for k, (a, b) in enumerate(((-1, -1), (1, -1), (1, 1), (-1, 1))):
            p = [hs[i] * (n[i] + a * u[i] + b * v[i]) for i in range(3)]
            lines.append("vertex %g %g %g %g %g %g %g %g" % (p[0], p[1], p[2], n[0], n[1], n[2], (a + 1) / 2, (b + 1) / 2))
        base = 4 * s
        faces += ["face %d %d %d" % (base, base + 2, base + 1), "face %d %d %d" % (base, base + 3, base + 2)]
    return "\n".join(lines + faces + ["group %d 0 12" % slot] + list(extra)) + "\n"


def minefield():
    """The model a menu's model view shows: a 6 x 6 m patch of ground marked by four 1 m stakes
    (5 cm square) at its corners, with four anti-tank mines (32 cm across, 13 cm high, eight-sided)
    laid 3 m apart in its middle. Ground and stakes use texture slot 0, the mines slot 1; every
    face turns clockwise seen from outside, with its own flat normal."""
    m = 4096.0
    vertices, faces = [], []

    def polygon(points, normal):
        # A convex polygon, put counter-clockwise around `normal`; the fan p0, p[i+1], p[i] then
        # turns clockwise seen from outside, its normal (p[i] - p0) x (p[i+1] - p0) along `normal`.
        a = [points[1][i] - points[0][i] for i in range(3)]
        b = [points[2][i] - points[0][i] for i in range(3)]
        n = (a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0])
        if n[0] * normal[0] + n[1] * normal[1] + n[2] * normal[2] < 0:
            points = list(reversed(points))
        base = len(vertices)
        for k, q in enumerate(points):
            vertices.append("vertex %g %g %g %g %g %g %g %g" % (q[0], q[1], q[2], normal[0], normal[1], normal[2],
                                                                 k & 1, (k >> 1) & 1))
        for i in range(1, len(points) - 1):
            faces.append("face %d %d %d" % (base, base + i + 1, base + i))

    def box(x0, y0, z0, x1, y1, z1):
        polygon([(x0, y0, z1), (x1, y0, z1), (x1, y1, z1), (x0, y1, z1)], (0, 0, 1))
        polygon([(x0, y0, z0), (x0, y1, z0), (x1, y1, z0), (x1, y0, z0)], (0, 0, -1))
        polygon([(x1, y0, z0), (x1, y1, z0), (x1, y1, z1), (x1, y0, z1)], (1, 0, 0))
        polygon([(x0, y0, z0), (x0, y0, z1), (x0, y1, z1), (x0, y1, z0)], (-1, 0, 0))
        polygon([(x0, y1, z0), (x0, y1, z1), (x1, y1, z1), (x1, y1, z0)], (0, 1, 0))
        polygon([(x0, y0, z0), (x1, y0, z0), (x1, y0, z1), (x0, y0, z1)], (0, -1, 0))

    half = 3.0 * m
    polygon([(-half, -half, 0), (half, -half, 0), (half, half, 0), (-half, half, 0)], (0, 0, 1))
    stake = 0.025 * m
    for sx in (-1, 1):
        for sy in (-1, 1):
            box(sx * half - stake, sy * half - stake, 0, sx * half + stake, sy * half + stake, 1.0 * m)
    ground_faces = len(faces)
    radius, height = 0.16 * m, 0.13 * m
    for cx in (-1.5 * m, 1.5 * m):
        for cy in (-1.5 * m, 1.5 * m):
            ring = [(cx + radius * math.cos(math.pi * k / 4), cy + radius * math.sin(math.pi * k / 4)) for k in range(8)]
            polygon([(x, y, height) for x, y in ring], (0, 0, 1))
            for k in range(8):
                (ax, ay), (bx, by) = ring[k], ring[(k + 1) % 8]
                mid = math.pi * (k + 0.5) / 4
                polygon([(ax, ay, 0), (bx, by, 0), (bx, by, height), (ax, ay, height)],
                        (round(math.cos(mid), 6), round(math.sin(mid), 6), 0))
    groups = ["group 0 0 %d" % ground_faces, "group 1 %d %d" % (ground_faces, len(faces) - ground_faces)]
    return "\n".join(["kind rigid"] + vertices + faces + groups) + "\n"


QUAD = """# A lightmapped quad of 1 x 1 m with one 16 x 16 lightmap.
kind lightmapped
vertex -2048 -2048 0  0 0  0 0
vertex  2048 -2048 0  1 0  1 0
vertex  2048  2048 0  1 1  1 1
vertex -2048  2048 0  0 1  0 1
face 0 1 2
face 0 2 3
lightmap 16 16
group 0 0 2 lightmap 0
"""

SKIN = """# A two-bone skinned strip: bone 0 (root) holds the lower four vertices,
# bone 1 the upper four; one extra influence and one morph target.
kind skinned
bone 1 0 0 0 root
bone 0 0 0 2048 tip
vertex -512 0 0     0 -1 0  0 0  0
vertex  512 0 0     0 -1 0  1 0  0
vertex  512 0 2048  0 -1 0  1 1  0
vertex -512 0 2048  0 -1 0  0 1  0
vertex  512 0 0     0 -1 0  1 1  1
vertex -512 0 0     0 -1 0  0 1  1
vertex -512 0 2048  0 -1 0  0 0  1
vertex  512 0 2048  0 -1 0  1 0  1
influence 2 1 0.5
face 0 2 1
face 0 3 2
face 3 7 2
face 3 6 7
group 0 0 2
group 0 2 2
morph 0 6 0 256 0
morph 0 7 0 256 0
txan 0 1 0 0
"""

ANIM = """# The animation "wave" of the two-bone skeleton of skin0.
name wave
loop 1
length 4800
bone 1 0 0 0
bone 0 0 0 2048
event 1 0
event 2 0 7
"""

SHADOW = """# The shadow volume of box0: one closed section, the cube's 8 corners and
# its 12 edges, with its 12 triangles wound as the cube's own.
kind shadow
section -1
""" + "".join("svertex %d %d %d\n" % (x, y, z) for z in (-2048, 2048) for y in (-2048, 2048) for x in (-2048, 2048)) + \
    "".join("edge %d %d\n" % e for e in ((0, 1), (1, 3), (3, 2), (2, 0), (4, 5), (5, 7), (7, 6), (6, 4),
                                         (0, 4), (1, 5), (2, 6), (3, 7))) + \
    "".join("sface %d %d %d\n" % f for f in ((0, 1, 2), (1, 3, 2), (4, 6, 5), (5, 6, 7), (0, 4, 1), (1, 4, 5),
                                             (2, 3, 6), (3, 7, 6), (0, 2, 4), (2, 6, 4), (1, 5, 3), (3, 5, 7)))

COMMON = """# The common package: indices 0x2000 and up in other packages name its
# meshes and textures.
texture grey
texture red
texture green
texture blue
mesh missing
mesh box0
mesh box1
mesh quad0
mesh skin0
mesh minefield
shadow box0_sv
anim wave
gtt 0
gtt 1
gtt 2
gtt 3
model missing 0 1
model box0 1 0
model box1 2 0
model quad0 3 2
model skin0 4 3
model minefield 5 0 2
# The humans (scripts/human_models.py): one skeleton, its meshes and animations.
texture velko
texture skin
texture boots
texture rsg1
texture rsg2
texture rsg3
texture shadow1
texture bloodpool
mesh velko
mesh soldier
mesh arms
mesh hands
mesh shadowhi
anim stand
anim stand_lowerbody
anim tense
anim tense_lowerbody
anim stand_walk_forward
anim stand_run_forward
anim kneel
anim lieflat
anim tense_hit_torso
anim stand_die_normal
anim stand_w
anim stand_rifle
anim tense_rifle
gtt 4
gtt 5
gtt 6
gtt 7
gtt 8
gtt 9
model velko_1 6 4 5 6
model rsg1_1 7 7 5 6
model rsg2_1 7 8 5 6
model rsg3_1 7 9 5 6
model 000_01_1 8 4 5
model 005_01_1 9 5 5
model shadowhi_1 10
# The weapons' and blasts' models (weapon_models below): the rifle in the hand
# with its muzzle (magic vertex 2) and case port (3), a spent case, the
# fireball "1006_01_1" and a blast fragment "1009_01_1".
texture gunmetal
texture brass
texture fire
texture steel
mesh rifle
mesh case
mesh fireball
mesh fragment
gtt 12
gtt 13
gtt 14
gtt 15
model rifle_world 11 10
model case_1 12 11
model 1006_01_1 13 12
model 1009_01_1 14 13
# The thrown grenades (weapon_models below): the hand grenade "grenade", the
# stun grenade "flashgrenade" and the smoke grenade "smokegrenade", each with
# magic vertices 0 to 7 at its corners for its contacts; the launcher's 40 mm
# grenade "grenade40".
texture olive
mesh grenade
mesh flashgrenade
mesh smokegrenade
mesh grenade40
gtt 16
model grenade 15 14
model flashgrenade 16 14
model smokegrenade 17 14
model grenade40 18 14
# The pickups (pickup_models below): the C4 charge "c4_world" (a gun pickup, as
# the carried charge is dropped) and "c4_pickup", the ammunition boxes of the
# ammunition types ("ammobox_556" a 7.62/5.56 steel can, "ammobox_9mm" and
# "ammobox_12ga" cartons), the thrown weapons lying as pickups and the weapons'
# own models as dropped weapons; "ammobox_40mm" the steel can of 40 mm rounds.
texture carton
mesh c4
mesh ammocan
mesh ammocarton9
mesh shellcarton
mesh grenadelying
mesh flashlying
mesh smokelying
mesh pistol
mesh shotgun
mesh ammocan40
gtt 17
model c4_world 19 14
model c4_pickup 19 14
model ammobox_556 20 14
model ammobox_9mm 21 15
model ammobox_12ga 22 15
model grenade_pickup 23 14
model flash_pickup 24 14
model smoke_pickup 25 14
model pistol_world 26 10
model shotgun_world 27 10
model ammobox_40mm 28 14
# The gun emplacement (gun_models below): the tripod mount "700_01_1", whose
# magic vertex 0 is the gun's pivot, and the 7.62 mm machine gun "700_02_1"
# that turns on it (magic vertex 2 its muzzle).
mesh gunmount
mesh mountedgun
model 700_01_1 29 13
model 700_02_1 30 10
# The planted charge "136_01_1" (charge_models below), a bomb or a mine as it lies where it was
# put, and the C4 in hand "113_01_1", the block of "c4_world".
mesh charge
model 136_01_1 31 14
model 113_01_1 19 14
# The multiplayer bodies: "<body><skin>_1" for the three bodies of each team
# with the first skin, on the humans' meshes. The first team wears the
# player's dark blue-grey ("velko1_1"), a charcoal suit ("varnexagent1_1",
# bare-headed) and a helmeted blue-grey ("csf1_1"); the second the soldiers'
# woodland olive ("resg1_1"), a brown ("les1_1") and a green-khaki
# ("chn1_1"), all helmeted.
texture varnexagent
texture csf
texture les
texture chn
gtt 18
gtt 19
gtt 20
gtt 21
model velko1_1 6 4 5 6
model varnexagent1_1 6 16 5 6
model csf1_1 7 17 5 6
model resg1_1 7 7 5 6
model les1_1 7 18 5 6
model chn1_1 7 19 5 6
# The guns' spent cases (weapon_models below): "case_556" (5.56 x 45 mm),
# "case_9mm" (9 x 19 mm) and the 12-gauge shotgun shell "shell_12ga"; the
# grenade in the hand "grenade_world" (the hand grenade with the magic object
# "grenadepin" at its pin, the ring "grenadepin_1"); the C4 satchel on the
# back "c4_backpack".
mesh case556
mesh case9
mesh shell12
mesh grenadeheld
mesh grenadepin
mesh backpack
model case_556 32 11
model case_9mm 33 11
model shell_12ga 34 1
model grenade_world 35 14
model grenadepin_1 36 13
model c4_backpack 37 14
# The multiplayer bodies' second and third skins ("<body>2_1", "<body>3_1"), on the same
# meshes as the first: the first team's player body in black and in slate, the suit in navy and
# in brown, the helmeted body in light grey and in dark blue; the second team's soldiers in the
# desert khaki and the urban grey of the sample soldiers, the brown body in tan and in dark
# brown, the green-khaki one in a pale and in a dark green.
texture velko2
texture velko3
texture varnexagent2
texture varnexagent3
texture csf2
texture csf3
texture les2
texture les3
texture chn2
texture chn3
gtt 22
gtt 23
gtt 24
gtt 25
gtt 26
gtt 27
gtt 28
gtt 29
gtt 30
gtt 31
model velko2_1 6 20 5 6
model velko3_1 6 21 5 6
model varnexagent2_1 6 22 5 6
model varnexagent3_1 6 23 5 6
model csf2_1 7 24 5 6
model csf3_1 7 25 5 6
model resg2_1 7 8 5 6
model resg3_1 7 9 5 6
model les2_1 7 26 5 6
model les3_1 7 27 5 6
model chn2_1 7 28 5 6
model chn3_1 7 29 5 6
# The automatic emplacement's mount "700_03_1" (gun_models below): the tripod
# of "700_01_1" carrying the magic object "aigun" at its pivot, where the
# emplacement's turning gun stands (data/magicobjconfig.qsc makes it an
# AIStationaryGun); the manned gun's tripod carries none.
mesh gunmountauto
model 700_03_1 38 13
# The car driver "cardriver_1" (human_models.py): the helmeted soldier in woodland
# olive, seated at the wheel by his animations "car_drive", "car_idle" and "car_die".
model cardriver_1 7 7 5 6
"""

TOWN = """# A location package: its model uses the common cube (0x2001) with
# the common package's fourth texture (0x2003) and its own.
texture stone
mesh post0
gtt 0x2003
gtt 0
model post0 0 0 1
model town_box 0x2001 0
"""

SAMPLE = """# The sample level's package: "box3" (not a level of "box0": that
# binding stops at the missing "box2") and the slab.
texture sand
mesh box3
mesh slab0
gtt 0
model box3 0 0
model slab0 1 0
"""

SLAB = """kind rigid
vertex -20480 -20480 0  0 0 1  0 0
vertex  20480 -20480 0  0 0 1  4 0
vertex  20480  20480 0  0 0 1  4 4
vertex -20480  20480 0  0 0 1  0 4
face 0 2 1
face 0 3 2
"""


WORLD = """# The physics sample level's package: a 1 m box, a 10 x 10 x 0.5 m slab,
# a 3 m post that carries a lamp and a 10 x 0.25 x 3 m glass wall; every mesh
# has its collision sets, its faces turned outward.
texture stone
mesh box
mesh slab
mesh post
mesh wall
gtt 0
model box 0 0
model slab 1 0
model post 2 0
model wall 3 0
mesh ladder
mesh fence
mesh door
mesh cabinet
mesh terminal
mesh switch
mesh tba
mesh wire
model ladder 4 0
model fence 5 0
model door 6 0
model cabinet 7 0
model terminal 8 0
model switch 9 0
model tba 10 0
model wire 11 0
mesh pillar
model pillar 12 0
"""


def usable_models():
    """The usable objects of the player's level, each standing on its origin, its front (where
    it is used from) towards +y: a ladder 0.5 m wide and 3 m high (magic vertex 0 its foot, 1 its
    top, 2 and 3 its lowest and highest rungs, 0.3 m and 2.7 m up: 8 rungs between them); a fence
    4 m long (along x), 5 cm thick and 2 m high (magic vertices 0 and 1 its two ends); a door
    0.9 m wide, 4 cm thick and 2.1 m high hinged at its origin (magic vertex 0 its handle, 0.8 m
    from the hinge and 1 m up); a cabinet 0.9 x 0.5 x 1.8 m (magic vertex 0 the middle of its
    front at the floor); a desk with its terminal, 1.2 x 0.7 x 0.75 m (magic vertex 1 the
    keyboard at the desk's front edge); a wall switch 10 x 5 x 15 cm centred on its origin (magic
    vertex 0 its face); a valve box 0.6 x 0.6 x 1 m for timed actions (magic vertex 1 its front,
    0.5 m up); and a wire 1 m long along y and 2 cm thick (magic vertices 0 and 1 its ends)."""
    return [("ladder", box_between((-1024, -164, 0), (1024, 164, 12288), extra=[
                "mvtx 0 0 0 -1", "mvtx 0 0 12288 -1", "mvtx 0 0 1228.8 -1", "mvtx 0 0 11059.2 -1"])),
            ("fence", box_between((-8192, -102, 0), (8192, 102, 8192), extra=[
                "collision 3", "mvtx -8192 0 0 -1", "mvtx 8192 0 0 -1"])),
            ("door", box_between((0, -82, 0), (3686, 82, 8602), extra=["collision 3", "mvtx 3276.8 0 4096 -1"])),
            ("cabinet", box_between((-1843, -1024, 0), (1843, 1024, 7373), extra=[
                "collision 3", "mvtx 0 1024 0 -1"])),
            ("terminal", box_between((-2458, -1434, 0), (2458, 1434, 3072), extra=[
                "collision 3", "mvtx 0 0 0 -1", "mvtx 0 1434 3072 -1"])),
            ("switch", box_between((-205, -102, -307), (205, 102, 307), extra=["mvtx 0 102 0 -1"])),
            ("tba", box_between((-1229, -1229, 0), (1229, 1229, 4096), extra=[
                "collision 3", "mvtx 0 0 0 -1", "mvtx 0 1229 2048 -1"])),
            ("wire", box_between((-41, 0, -41), (41, 4096, 41), extra=["mvtx 0 0 0 -1", "mvtx 0 4096 0 -1"]))]

def pillar_model():
    """A concrete support pillar 0.4 x 0.4 x 3 m standing on its origin, its front towards +y: the
    placing spot of a cutting charge. Magic vertex 0 is the middle of its front at the floor, 1 the
    point on its front face 1.45 m up where the charge goes, within reach of a standing man's eye."""
    return ("pillar", box_between((-819, -819, 0), (819, 819, 12288), extra=[
        "collision 3", "mvtx 0 819 0 -1", "mvtx 0 819 5939 -1"]))


# The box's physics contacts as magic vertices: its eight corners (0-7), then
# the centres of its six faces (8-13: -x, +x, -y, +y, -z, +z), so that a box
# lying on a face is held under its centre of mass wherever that face rests,
# not only at the corners.
def corners(sx, sy, sz):
    """Magic vertices 0 to 7 at the corners of a box of sx x sy x sz centred on the origin."""
    return ["mvtx %g %g %g -1" % (x, y, z) for z in (-sz / 2.0, sz / 2.0) for y in (-sy / 2.0, sy / 2.0)
            for x in (-sx / 2.0, sx / 2.0)]


BOX_CORNERS = ["mvtx %d %d %d -1" % (x, y, z) for x in (-2048, 2048) for y in (-2048, 2048) for z in (-2048, 2048)]
BOX_FACES = ["mvtx %d %d %d -1" % tuple(s * 2048 if i == axis else 0 for i in range(3))
             for axis in range(3) for s in (-1, 1)]


def skinned_block(lo, hi, bone):
    """A box from corner lo to corner hi in the frame of `bone`, laid out as block() does."""
    centre = [(lo[i] + hi[i]) / 2.0 for i in range(3)]
    half = [(hi[i] - lo[i]) / 2.0 for i in range(3)]
    sides = [((1, 0, 0), (0, 1, 0), (0, 0, 1)), ((-1, 0, 0), (0, -1, 0), (0, 0, 1)),
             ((0, 1, 0), (-1, 0, 0), (0, 0, 1)), ((0, -1, 0), (1, 0, 0), (0, 0, 1)),
             ((0, 0, 1), (1, 0, 0), (0, 1, 0)), ((0, 0, -1), (-1, 0, 0), (0, 1, 0))]
    vertices, faces = [], []
    for n, u, v in sides:
        for a, b in ((-1, -1), (1, -1), (1, 1), (-1, 1)):
            p = [centre[i] + half[i] * (n[i] + a * u[i] + b * v[i]) for i in range(3)]
            vertices.append("vertex %g %g %g %g %g %g %g %g %d" % (p[0], p[1], p[2], n[0], n[1], n[2],
                                                                   (a + 1) / 2, (b + 1) / 2, bone))
    return vertices


def walker():
    """The walker: hips and torso on bone 0, a thigh (bone 1) with its shin (bone 3) and a whole
    second leg (bone 2); vertices in their bones' frames, one skin collision set of material 5."""
    parts = [((-300, -500, 0), (300, 500, 1600), 0), ((-150, -150, -1600), (150, 150, 0), 1),
             ((-150, -150, -3696), (150, 150, 0), 2), ((-150, -150, -2096), (150, 150, 0), 3)]
    lines = ["# The walker: a 1 m hip height figure on the walk and wave skeleton.", "kind skinned",
             "sphere 0 0 0 6144",
             "bone 2 0 0 4096 hips", "bone 1 0 -400 -400 leftleg", "bone 0 0 400 -400 rightleg",
             "bone 0 0 0 -1600 leftshin"]
    faces = []
    for k, (lo, hi, bone) in enumerate(parts):
        lines += skinned_block(lo, hi, bone)
        for s in range(6):
            base = 24 * k + 4 * s
            faces += ["face %d %d %d" % (base, base + 2, base + 1), "face %d %d %d" % (base, base + 3, base + 2)]
    return "\n".join(lines + faces + ["group 0 0 %d" % (len(faces)), "collision 5"]) + "\n"


BONES = """# The bone sample level's package: the skinned walker and its two animations.
texture skin
mesh walker
anim walk
anim wave
gtt 0
model walker 0 0
"""


def rail(length=40960, width=1024, height=512, sections=20):
    """A bar from x = 0 to `length`, `width` across y and `height` across z, centred on the x axis:
    four sides cut into `sections` quads along x (one vertex pair per side and cut, each side its
    own normal) and two end caps; faces turned outward, with collision sets of material 3."""
    hy, hz = width / 2.0, height / 2.0
    # Each side: its normal and its two edge corners (y, z) in the order that turns the quads outward.
    sides = [((0, 0, 1), (-hy, hz), (hy, hz)), ((0, 0, -1), (hy, -hz), (-hy, -hz)),
             ((0, 1, 0), (hy, hz), (hy, -hz)), ((0, -1, 0), (-hy, -hz), (-hy, hz))]
    lines = ["# A 10 m rail of 20 sections along x, bent along spline segments.", "kind rigid"]
    points, faces = [], []

    def vertex(p, n, u, v):
        points.append(p)
        lines.append("vertex %g %g %g %g %g %g %g %g" % (p[0], p[1], p[2], n[0], n[1], n[2], u, v))

    def face(a, b, c, normal):
        # The face normal (p2 - p0) x (p1 - p0) must point along the side's normal.
        e1 = [points[c][i] - points[a][i] for i in range(3)]
        e2 = [points[b][i] - points[a][i] for i in range(3)]
        cross = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
        assert sum(cross[i] * normal[i] for i in range(3)) > 0, "rail face turned inward"
        faces.append("face %d %d %d" % (a, b, c))

    for n, first, second in sides:
        base = len(points)
        for k in range(sections + 1):
            x = length * k / sections
            vertex((x, first[0], first[1]), n, k, 0)
            vertex((x, second[0], second[1]), n, k, 1)
        for k in range(sections):
            a, b, c, d = base + 2 * k, base + 2 * k + 1, base + 2 * k + 2, base + 2 * k + 3
            face(a, b, c, n)
            face(b, d, c, n)
    for x, nx in ((0, -1), (length, 1)):
        base = len(points)
        for y, z in ((-hy, -hz), (hy, -hz), (hy, hz), (-hy, hz)):
            vertex((x, y, z), (nx, 0, 0), (y + hy) / width, (z + hz) / height)
        for a, b, c in ((0, 1, 2), (0, 2, 3)):
            if nx > 0:
                b, c = c, b
            face(base + a, base + b, base + c, (nx, 0, 0))
    return "\n".join(lines + faces + ["group 0 0 %d" % len(faces), "collision 3"]) + "\n"


PATHS = """# The spline path sample level's package: the rail bent along the path's
# segments, the marker that shows a waypoint and the box a path guide moves.
texture steel
texture marker
texture crate
mesh rail
mesh waypoint
mesh pathbox
gtt 0
gtt 1
gtt 2
model rail 0 0
model waypoint 1 1
model pathbox 2 2
"""


def run(tool, *args):
    result = subprocess.run([tool] + list(args), cwd=DATA, capture_output=True, text=True)
    if result.returncode != 0:
        sys.exit("%s %s failed:\n%s%s" % (tool, " ".join(args), result.stdout, result.stderr))


GLASS = """# Two quads facing -z: an opaque one of 1 x 1 m behind (slot 0) and a
# blended one of 0.5 x 0.5 m 0.5 m in front of it (slot 1, flag 0x04).
kind rigid
vertex -2048 -2048 1024  0 0 -1  0 0
vertex  2048 -2048 1024  0 0 -1  1 0
vertex  2048  2048 1024  0 0 -1  1 1
vertex -2048  2048 1024  0 0 -1  0 1
vertex -1024 -1024 -1024  0 0 -1  0 0
vertex  1024 -1024 -1024  0 0 -1  1 0
vertex  1024  1024 -1024  0 0 -1  1 1
vertex -1024  1024 -1024  0 0 -1  0 1
face 0 1 2
face 0 2 3
face 4 5 6
face 4 6 7
group 0 0 2
group 1 2 2 flags 4
"""

MODELS = """# The mesh-drawing scene's own models: "glass0", an opaque quad with a
# blended one in front of it. The uniform grey "lightmap0" (src/lightmap0.tex)
# is the scene's lightmap for the lightmapped quad.
texture glassred
texture glassblue
mesh glass0
gtt 0
gtt 1
model glass0 0 0 1
"""


def package(tool, folder, name, description, meshes, textures, shadows=(), anims=(), anim_files=()):
    """Writes the sources, the files made from them and the two archives of one package; anim_files
    name animations whose descriptions are kept in src/ as they are."""
    src = os.path.join(folder, "src")
    os.makedirs(os.path.join(DATA, src), exist_ok=True)
    os.makedirs(os.path.join(DATA, folder, "textures"), exist_ok=True)
    os.makedirs(os.path.join(DATA, folder, "models"), exist_ok=True)

    def write(path, data):
        with open(os.path.join(DATA, path), "wb") as out:
            out.write(data if isinstance(data, bytes) else data.encode())

    write(os.path.join(src, name + ".desc"), description)
    run(tool, "makemtp", os.path.join(src, name + ".desc"), os.path.join(folder, name + ".mtp"))
    members = []
    for mesh, text in list(meshes) + list(shadows):
        write(os.path.join(src, mesh + ".desc"), text)
        run(tool, "makemesh", os.path.join(src, mesh + ".desc"), os.path.join(src, mesh + ".mef"))
        members.append("LOCAL:models/%s.mef=%s" % (mesh, os.path.join(src, mesh + ".mef")))
    for anim, text in anims:
        write(os.path.join(src, anim + ".anim"), text)
        run(tool, "makeanim", os.path.join(src, anim + ".anim"), os.path.join(src, anim + ".iff"))
        members.append("LOCAL:anims/%s.iff=%s" % (anim, os.path.join(src, anim + ".iff")))
    for anim, source in anim_files:
        run(tool, "makeanim", os.path.join(src, source), os.path.join(src, anim + ".iff"))
        members.append("LOCAL:anims/%s.iff=%s" % (anim, os.path.join(src, anim + ".iff")))
    # An archive holds at least one member: a package without meshes keeps its description.
    if not members:
        members.append("LOCAL:%s/%s.desc=%s" % (folder, name, os.path.join(src, name + ".desc")))
    run(tool, "pack", "--format", "ires", os.path.join(folder, "models", name + ".res"), *members)
    texture_members = []
    for texture, colour in textures:
        write(os.path.join(src, texture + ".tex"), colour if isinstance(colour, bytes) else tex(colour))
        texture_members.append("LOCAL:textures/%s.tex=%s" % (texture, os.path.join(src, texture + ".tex")))
    if not texture_members:
        texture_members.append("LOCAL:%s/%s.desc=%s" % (folder, name, os.path.join(src, name + ".desc")))
    run(tool, "pack", "--format", "ires", os.path.join(folder, "textures", name + ".res"), *texture_members)
    # The made meshes live in the archive only.
    for mesh, _ in list(meshes) + list(shadows):
        os.remove(os.path.join(DATA, src, mesh + ".mef"))
    for anim, _ in list(anims) + list(anim_files):
        os.remove(os.path.join(DATA, src, anim + ".iff"))


def box_between(lo, hi, slot=0, extra=()):
    """A box from corner lo to corner hi (world units), laid out as block() does."""
    centre = [(lo[i] + hi[i]) / 2.0 for i in range(3)]
    lines = []
    for line in block(hi[0] - lo[0], hi[1] - lo[1], hi[2] - lo[2], slot).splitlines():
        words = line.split()
        if words and words[0] == "vertex":
            p = [float(words[1 + i]) + centre[i] for i in range(3)]
            line = "vertex %g %g %g %s" % (p[0], p[1], p[2], " ".join(words[4:]))
        lines.append(line)
    return "\n".join(lines + list(extra)) + "\n"


def weapon_models():
    """The rifle held at its grip (the model's origin, where the hand closes): a receiver and
    barrel 1.0 m long, 6 cm wide and 20 cm deep along +y, from 0.4 m behind the grip (the
    stock) to 0.6 m ahead of it. Its magic vertices: 0 the grip, 1 under the fore-end, 2 the
    muzzle (the barrel's end, 0.6 m ahead and 6 cm above the grip), 3 the case port on the
    right of the receiver, 8 cm ahead of the grip. A spent 7.62 x 51 mm case: 5.1 cm long and
    1.2 cm across, along x. The fireball: a 1 m cube (scaled by size / 2048 when drawn). A
    fragment: a 4 cm steel cube. The thrown grenades, olive drab, each with its origin at its
    centre, magic vertices 0 to 7 at its corners (the contact points of its physics type) and a
    collision set so that shots find it: the hand grenade 6 x 6 cm and 9 cm tall with its fuse,
    the stun grenade 4.5 cm across and 12 cm long, the smoke grenade 6 cm across and 14.5 cm.
    The launcher's 40 mm grenade "grenade40": 4 cm across, 10 cm long along its flight (+y)."""
    rifle = box_between((-123, -1638, -410), (123, 2458, 410), extra=[
        "mvtx 0 0 0 -1", "mvtx 0 1434 -205 -1", "mvtx 0 2458 246 -1", "mvtx 123 328 205 -1"])
    return [("rifle", rifle), ("case", block(209, 49, 49)), ("fireball", cube(4096)), ("fragment", cube(164)),
            ("grenade", block(246, 246, 369, extra=["collision 3"] + corners(246, 246, 369))),
            ("flashgrenade", block(184, 184, 492, extra=["collision 3"] + corners(184, 184, 492))),
            ("smokegrenade", block(246, 246, 594, extra=["collision 3"] + corners(246, 246, 594))),
            ("grenade40", block(164, 410, 164, extra=["collision 3"]))]


def weapon_part_models():
    """The guns' spent cases, each along x as "case": 5.56 x 45 mm 4.5 cm long and 0.96 cm
    across, 9 x 19 mm 1.9 cm and 0.99 cm, the 12-gauge shell 7 cm and 2.05 cm (its red hull). The
    hand grenade held: the thrown one's body with the magic object "grenadepin" at the top of its
    fuse on the right (the ring, 2.5 cm across and 3 mm thick, facing x). The C4 satchel: 30 cm
    wide, 12 cm deep and 35 cm high, centred."""
    cm = 40.96
    held = block(246, 246, 369, extra=["collision 3"] + corners(246, 246, 369) +
                 ["magic grenadepin %g 0 %g 1 0 0 0 1 0" % (3.0 * cm + 41, 4.5 * cm)])
    return [("case556", block(4.5 * cm, 0.96 * cm, 0.96 * cm)), ("case9", block(1.9 * cm, 0.99 * cm, 0.99 * cm)),
            ("shell12", block(7.0 * cm, 2.05 * cm, 2.05 * cm)), ("grenadeheld", held),
            ("grenadepin", block(0.3 * cm, 2.5 * cm, 2.5 * cm)),
            ("backpack", box_between((-15 * cm, -6 * cm, -17.5 * cm), (15 * cm, 6 * cm, 17.5 * cm)))]


def gun_models():
    """The gun emplacement: a steel tripod mount standing on its origin, 0.6 m square and 0.85 m
    high, with its magic vertex 0 (the pivot the gun turns about) 0.9 m up (the automatic
    emplacement's mount the same, with the magic object "aigun" at the pivot); and the mounted
    7.62 mm general-purpose machine gun, held at the pivot (its origin): receiver and barrel
    1.2 m long, 12 cm wide and 20 cm deep along +y, from 0.35 m behind the pivot (the butt) to
    0.85 m ahead of it. Its magic vertices as the rifle's: 0 the pivot, 1 under the fore-end,
    2 the muzzle (0.85 m ahead, 4 cm up), 3 the case port on the right, 10 cm ahead."""
    cm = 40.96
    mount = box_between((-30 * cm, -30 * cm, 0), (30 * cm, 30 * cm, 85 * cm), extra=[
        "collision 3", "mvtx 0 0 %g -1" % (90 * cm)])
    gun = box_between((-6 * cm, -35 * cm, -12 * cm), (6 * cm, 85 * cm, 8 * cm), extra=[
        "collision 3", "mvtx 0 0 0 -1", "mvtx 0 %g %g -1" % (50 * cm, -12 * cm), "mvtx 0 %g %g -1" % (85 * cm, 4 * cm),
        "mvtx %g %g %g -1" % (6 * cm, 10 * cm, 2 * cm)])
    auto = box_between((-30 * cm, -30 * cm, 0), (30 * cm, 30 * cm, 85 * cm), extra=[
        "collision 3", "mvtx 0 0 %g -1" % (90 * cm), "magic aigun 0 0 %g 1 0 0 0 1 0" % (90 * cm)])
    return [("gunmount", mount), ("mountedgun", gun), ("gunmountauto", auto)]


def pickup_models():
    """The pickups, each lying with its origin on the floor under its centre (as a pickup stands),
    but the C4 charge, centred as the weapons a hand drops: a C4 block 28 x 5.5 x 8 cm (its long
    side along y); a steel ammunition can 30 x 10 x 18 cm (the 7.62 mm can, holding the 5.56 mm
    rounds on their belts), a carton of 9 mm rounds 11 x 7 x 4 cm and one of 25 12-gauge shells
    11 x 6 x 7 cm; the hand, stun and smoke grenades of weapon_models, lying on their side; the pistol 20 cm long,
    3 cm wide and 14 cm high, held at its grip like the rifle; the shotgun 1.05 m long, 6 cm wide and
    18 cm deep; the can of 40 mm grenades 28 x 10 x 18 cm, lying like the 7.62 mm can."""
    cm = 40.96

    def lying(sx, sy, sz):
        return box_between((-sx * cm / 2, -sy * cm / 2, 0), (sx * cm / 2, sy * cm / 2, sz * cm))

    c4 = box_between((-2.75 * cm, -14 * cm, -4 * cm), (2.75 * cm, 14 * cm, 4 * cm), extra=["collision 3"])
    pistol = box_between((-1.5 * cm, -4 * cm, -10 * cm), (1.5 * cm, 16 * cm, 4 * cm), extra=[
        "mvtx 0 0 0 -1", "mvtx 0 %g %g -1" % (8 * cm, -1 * cm), "mvtx 0 %g %g -1" % (16 * cm, 2 * cm),
        "mvtx %g %g %g -1" % (1.5 * cm, 6 * cm, 2 * cm)])
    shotgun = box_between((-3 * cm, -40 * cm, -10 * cm), (3 * cm, 65 * cm, 8 * cm), extra=[
        "mvtx 0 0 0 -1", "mvtx 0 %g %g -1" % (35 * cm, -5 * cm), "mvtx 0 %g %g -1" % (65 * cm, 6 * cm),
        "mvtx %g %g %g -1" % (3 * cm, 8 * cm, 5 * cm)])
    return [("c4", c4), ("ammocan", lying(10, 30, 18)), ("ammocarton9", lying(7, 11, 4)),
            ("shellcarton", lying(6, 11, 7)), ("grenadelying", lying(6, 9, 6)), ("flashlying", lying(4.5, 12, 4.5)),
            ("smokelying", lying(6, 14.5, 6)), ("pistol", pistol),
            ("shotgun", shotgun), ("ammocan40", lying(10, 28, 18))]


def charge_models():
    """The planted charge: one 0.57 kg C4 block (28 x 5.5 x 8 cm) with its detonator and timer taped
    to its face, 28 cm wide along x, standing 8 cm out of the surface it is stuck to along its y
    axis (the surface's normal), 9 cm high along z, its back face on the origin."""
    cm = 40.96
    return [("charge", box_between((-14 * cm, 0, -4.5 * cm), (14 * cm, 8 * cm, 4.5 * cm), extra=["collision 3"]))]


def world(tool):
    """The physics sample level's package, which the player's level uses too."""
    package(tool, os.path.join("levels", "world"), "world", WORLD,
            [("box", block(4096, 4096, 4096, extra=["collision 3"] + BOX_CORNERS + BOX_FACES)),
             ("slab", block(40960, 40960, 2048, extra=["collision 3"])),
             ("post", block(1024, 1024, 12288, extra=["collision 3", "magic lamp 0 0 6144 1 0 0 0 1 0"])),
             ("wall", block(40960, 1024, 12288, extra=["collision 4"]))] + usable_models() + [pillar_model()],
            [("stone", (120, 120, 110))])


def common(tool):
    """The common package: the sample shapes, then the humans of human_models.py. The uniforms are
    a dark blue-grey (the player), woodland olive, desert khaki and urban grey (the soldiers' three
    variants); skin, black boots and gear; the shadow and blood-pool textures the bodies draw."""
    extra = (human_models.soldier_animations() + human_models.throw_animations() +
             human_models.climb_animations() + human_models.action_animations())
    # Every body animation carries the weapon parts; the arms' first-person ones their weapon.
    extra = [(name, weapon_attachments.with_weapon_parts(name, text)) for name, text in extra]
    extra += weapon_attachments.view_animations()
    # The car driver's seated animations.
    extra += [(name, weapon_attachments.with_weapon_parts(name, text))
              for name, text in human_models.driver_animations()]
    body = [(name, weapon_attachments.with_weapon_parts(name, text)) for name, text in human_models.animations()]
    description = COMMON + "# The soldier's animations, the grenade throws, the climbing and the actions " \
        "(human_models.py), the first-person animations (weapon_attachments.py).\n" + \
        "".join("anim %s\n" % name for name, _ in extra)
    package(tool, "common", "common", description,
            [("missing", cube(1024)), ("box0", cube(4096)), ("box1", cube(4096)), ("quad0", QUAD), ("skin0", SKIN),
             ("minefield", minefield()),
             ("velko", human_models.body(helmet=False)), ("soldier", human_models.body(helmet=True)),
             ("arms", human_models.arms()), ("hands", human_models.hands()), ("shadowhi", human_models.shadow_body())]
            + weapon_models() + pickup_models() + gun_models() + charge_models() + weapon_part_models(),
            [("grey", (128, 128, 128)), ("red", (255, 0, 0)), ("green", (0, 255, 0)), ("blue", (0, 0, 255)),
             ("velko", (52, 58, 72)), ("skin", (198, 150, 118)), ("boots", (30, 26, 22)), ("rsg1", (88, 96, 58)),
             ("rsg2", (176, 156, 112)), ("rsg3", (104, 108, 112)), ("shadow1", human_models.shadow_texture()),
             ("bloodpool", human_models.bloodpool_texture()), ("gunmetal", (46, 48, 52)), ("brass", (181, 140, 60)),
             ("fire", (255, 140, 30)), ("steel", (112, 116, 120)), ("olive", (74, 83, 46)),
             ("carton", (150, 112, 70)), ("varnexagent", (36, 36, 40)), ("csf", (66, 80, 94)),
             ("les", (112, 92, 62)), ("chn", (86, 98, 70)), ("velko2", (28, 30, 34)), ("velko3", (80, 86, 96)),
             ("varnexagent2", (30, 34, 52)), ("varnexagent3", (60, 48, 38)), ("csf2", (128, 132, 136)),
             ("csf3", (40, 52, 76)), ("les2", (140, 122, 88)), ("les3", (76, 62, 42)), ("chn2", (122, 128, 92)),
             ("chn3", (58, 72, 54))],
            shadows=[("box0_sv", SHADOW)], anims=[("wave", ANIM)] + body + extra)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    parser.add_argument("--only", help="make only the package of this name")
    args = parser.parse_args()
    tool = os.path.abspath(args.tool)
    if args.only == "bones":
        return bones(tool)
    if args.only == "paths":
        return paths(tool)
    if args.only == "building":
        return building(tool)
    if args.only == "forest":
        return forest(tool)
    if args.only == "world":
        return world(tool)
    common(tool)
    if args.only == "common":
        return None
    package(tool, "common", "new", "# An empty package.\n", [], [])
    package(tool, os.path.join("locations", "town"), "town", TOWN, [("post0", cube(2048, 1))], [("stone", (90, 90, 80))])
    world(tool)
    package(tool, os.path.join("levels", "models"), "models", MODELS, [("glass0", GLASS)],
            [("glassred", (255, 64, 64)), ("glassblue", (64, 128, 255, 128)), ("lightmap0", (96, 96, 96))])
    package(tool, os.path.join("levels", "sample"), "sample", SAMPLE, [("box3", cube(4096)), ("slab0", SLAB)],
            [("sand", (200, 180, 120))])

    bones(tool)
    paths(tool)
    building(tool)
    forest(tool)


# The building sample (units of 1/4096 m): rooms "lobby" (A, y 0..4 m) and
# "study" (B, y 4..8 m) (names whose last letter raised names no model, so
# that each binds one level),
# 4 m wide and 3 m high, joined by an opening of portal id 1; the door of
# portal id 0 leads from outside into A. The building's own model is the
# facade in front of A, lightmapped, with the door portal and the two rooms'
# magic-object definitions; its sphere covers both rooms.
HALF_WIDTH, DEPTH, HEIGHT = 8192, 16384, 12288
DOOR = (-2048, 2048, 0, 8192)  # x0, x1, z0, z1 of both openings


def double_quad(corners, normal, uvs=((0, 0), (1, 0), (1, 1), (0, 1))):
    """A quad seen from both sides: four vertices facing `normal`, four facing away; its faces as index
    triples, each side's turning clockwise seen from the side its vertices face."""
    verts = [(c, normal, uv) for c, uv in zip(corners, uvs)]
    back = tuple(-n for n in normal)
    verts += [(c, back, uv) for c, uv in zip(corners, uvs)]
    e1 = [corners[2][i] - corners[0][i] for i in range(3)]
    e2 = [corners[1][i] - corners[0][i] for i in range(3)]
    # (p2 - p0) x (p1 - p0) of the triangle (0, 1, 2) along the normal: it turns clockwise seen from there.
    cross = (e1[1] * e2[2] - e1[2] * e2[1], e1[2] * e2[0] - e1[0] * e2[2], e1[0] * e2[1] - e1[1] * e2[0])
    if sum(cross[i] * normal[i] for i in range(3)) > 0:
        faces = [(0, 1, 2), (0, 2, 3), (4, 6, 5), (4, 7, 6)]
    else:
        faces = [(0, 2, 1), (0, 3, 2), (4, 5, 6), (4, 6, 7)]
    return verts, faces


def wall_y(y, normal_y, hole=None):
    """The quads (corner lists) of a wall across x at depth y, with a rectangular hole at floor level."""
    x0, x1, z0, z1 = -HALF_WIDTH, HALF_WIDTH, 0, HEIGHT
    if hole is None:
        return [[(x0, y, z0), (x1, y, z0), (x1, y, z1), (x0, y, z1)]]
    hx0, hx1, _, hz1 = hole
    return [[(x0, y, z0), (hx0, y, z0), (hx0, y, z1), (x0, y, z1)],
            [(hx1, y, z0), (x1, y, z0), (x1, y, z1), (hx1, y, z1)],
            [(hx0, y, hz1), (hx1, y, hz1), (hx1, y, z1), (hx0, y, z1)]]


def room(y0, y1, front_hole, back_hole, back_slot, portals):
    """A room between depths y0 and y1: floor (slot 1), ceiling and side walls (slot 0), a front wall
    with its hole (slot 0) unless front_hole is False, a back wall (back_slot) with its hole; seen from
    both sides, with collision sets and the portal lines given."""
    quads = [([(-HALF_WIDTH, y0, 0), (HALF_WIDTH, y0, 0), (HALF_WIDTH, y1, 0), (-HALF_WIDTH, y1, 0)], (0, 0, 1), 1),
             ([(-HALF_WIDTH, y0, HEIGHT), (HALF_WIDTH, y0, HEIGHT), (HALF_WIDTH, y1, HEIGHT),
               (-HALF_WIDTH, y1, HEIGHT)], (0, 0, -1), 0),
             ([(-HALF_WIDTH, y0, 0), (-HALF_WIDTH, y1, 0), (-HALF_WIDTH, y1, HEIGHT), (-HALF_WIDTH, y0, HEIGHT)],
              (1, 0, 0), 0),
             ([(HALF_WIDTH, y0, 0), (HALF_WIDTH, y1, 0), (HALF_WIDTH, y1, HEIGHT), (HALF_WIDTH, y0, HEIGHT)],
              (-1, 0, 0), 0)]
    if front_hole is not False:
        quads += [(q, (0, 1, 0), 0) for q in wall_y(y0, 1, front_hole)]
    quads += [(q, (0, -1, 0), back_slot) for q in wall_y(y1, -1, back_hole)]
    return mesh_lines("rigid", quads) + ["collision 3"] + portals


def mesh_lines(kind, quads):
    """Vertex, face and group lines of double-sided quads, grouped by texture slot."""
    lines = ["kind " + kind]
    faces, groups, count = [], [], 0
    for slot in sorted({q[2] for q in quads}):
        first = len(faces)
        for corners, normal, _ in [q for q in quads if q[2] == slot]:
            verts, quad_faces = double_quad(corners, normal)
            for (x, y, z), n, (u, v) in verts:
                if kind == "lightmapped":
                    lines.append("vertex %g %g %g %g %g %g %g" % (x, y, z, u, v, u, v))
                else:
                    lines.append("vertex %g %g %g %g %g %g %g %g" % (x, y, z, n[0], n[1], n[2], u, v))
            faces += ["face %d %d %d" % (count + a, count + b, count + c) for a, b, c in quad_faces]
            count += len(verts)
        groups.append("group %d %d %d%s" % (slot, first, len(faces) - first,
                                             " lightmap 0" if kind == "lightmapped" else ""))
    return lines + faces + groups


def portal_line(portal_id, y, facing):
    """The door-sized opening at depth y as a portal whose normal points along +y (facing 1) or -y."""
    x0, x1, z0, z1 = DOOR
    corners = [(x0, y, z0), (x1, y, z0), (x1, y, z1), (x0, y, z1)]  # normal -y
    if facing > 0:
        corners.reverse()
    return "portal %d %s" % (portal_id, " ".join("%g %g %g" % c for c in corners))


def building_models():
    facade_y = -256
    house = (["# The facade in front of room A with the door; rooms A and B as magic-object definitions.",
              "sphere 0 16384 6144 40000", "lightmap 16 16"]
             + mesh_lines("lightmapped", [(q, (0, -1, 0), 0) for q in wall_y(facade_y, -1, DOOR)])
             + [portal_line(0, facade_y, 1), "magic lobby 0 0 0 1 0 0 0 1 0", "magic study 0 0 0 1 0 0 0 1 0"])
    room_a = room(0, DEPTH, DOOR, DOOR, 0, [portal_line(0, 0, -1), portal_line(1, DEPTH, 1)])
    room_b = room(DEPTH, 2 * DEPTH, False, None, 2, [portal_line(1, DEPTH, -1)])
    # kind first: the facade's description keeps its comment and sphere after the kind line.
    house = [house[3]] + house[:3] + house[4:]
    return [("house", "\n".join(house) + "\n"), ("lobby", "\n".join(room_a) + "\n"),
            ("study", "\n".join(room_b) + "\n"),
            ("backdrop", block(40960, 4096, 40960, slot=0, extra=["collision 3"])),
            ("chair", block(2048, 2048, 2048, slot=0, extra=["collision 3"]))]


BUILDING = """# The building sample level's package: the facade "house" carrying rooms
# "lobby" and "study", a red "backdrop" behind it and a "chair" in the lobby.
texture plaster
texture floor
texture farwall
texture red
texture wood
mesh house
mesh lobby
mesh study
mesh backdrop
mesh chair
gtt 0
gtt 1
gtt 2
gtt 3
gtt 4
model house 0 0
model lobby 1 0 1 2
model study 2 0 1 2
model backdrop 3 3
model chair 4 4
"""


def building(tool):
    package(tool, os.path.join("levels", "building"), "building", BUILDING, building_models(),
            [("plaster", (200, 200, 190)), ("floor", (120, 100, 80)), ("farwall", (40, 200, 40)),
             ("red", (220, 30, 30)), ("wood", (140, 90, 40))])


def paths(tool):
    package(tool, os.path.join("levels", "paths"), "paths", PATHS,
            [("rail", rail()), ("waypoint", cube(1024)),
             ("pathbox", block(4096, 4096, 4096, extra=["collision 3"]))],
            [("steel", (150, 155, 165)), ("marker", (230, 200, 40)), ("crate", (150, 100, 60))])


def bones(tool):
    package(tool, os.path.join("levels", "bones"), "bones", BONES, [("walker", walker())], [("skin", (200, 160, 120))],
            anim_files=[("walk", "walker_walk.anim"), ("wave", "walker_wave.anim")])


FOREST = """# The forest sample's package: one tree in two levels of detail ("tree0"
# binds "tree1" as its level 1), both on the one texture.
texture tree
mesh tree0
mesh tree1
gtt 0
model tree0 0 0
model tree1 1 0
"""


def tree_texture():
    """An 8 x 8 A8R8G8B8 texture: bark in the upper four rows, leaves in the lower four."""
    rows = []
    for y in range(8):
        pixel = 0xFF6B4423 if y < 4 else 0xFF2FA02F
        rows.append(struct.pack("<I", pixel) * 8)
    return b"QIMG" + struct.pack("<IH6xHHHH", 2, 0, 32, 8, 8, 3) + b"".join(rows)


def tree(leaf_quads):
    """A tree: a 0.5 x 0.5 x 4 m trunk with its top closed (part 0, texture's upper half) and a crown of
    `leaf_quads` upright double-sided quads of 6 x 6 m crossing at the trunk's axis
    from 3 m up (part 1, the leaf part). The crown's upper corners sway on wind
    group 0 (weights of half a metre per unit of wind), its lower corners on group
    1 (a quarter metre); the trunk's top on group 0 (1/16 m). Collision sets of
    material 3 over all of it, so shots and probes stop on a tree."""
    lines = ["kind rigid"]
    hs, top = 1024, 16384
    sides = [((1, 0), (0, 1)), ((-1, 0), (0, -1)), ((0, 1), (-1, 0)), ((0, -1), (1, 0))]
    faces, wind = [], []
    for s_, ((nx, ny), (ux, uy)) in enumerate(sides):
        for k, (a, z) in enumerate(((-1, 0), (1, 0), (1, top), (-1, top))):
            x, y = hs * nx + hs * a * ux, hs * ny + hs * a * uy
            lines.append("vertex %d %d %d %d %d 0 %g %g" % (x, y, z, nx, ny, (a + 1) / 4 + 0.25,
                                                          0.4375 if z == 0 else 0.0625))
            if z == top:
                wind.append("wind 0 %d 256 0 256" % (4 * s_ + k))
        base = 4 * s_
        faces += ["face %d %d %d" % (base, base + 2, base + 1), "face %d %d %d" % (base, base + 3, base + 2)]
    cap = len(lines) - 1
    for k, (x, y) in enumerate(((-hs, -hs), (hs, -hs), (hs, hs), (-hs, hs))):
        lines.append("vertex %d %d %d 0 0 1 %g 0.0625" % (x, y, top, 0.25 if x < 0 else 0.75))
        wind.append("wind 0 %d 256 0 256" % (cap + k))
    faces += ["face %d %d %d" % (cap, cap + 2, cap + 1), "face %d %d %d" % (cap, cap + 3, cap + 2)]
    trunk_faces = len(faces)
    half, low, high = 12288, 12288, 36864
    for q in range(leaf_quads):
        angle = math.pi * q / leaf_quads
        cx, cy = math.cos(angle), math.sin(angle)
        base = len(lines) - 1
        for k, (a, z) in enumerate(((-1, low), (1, low), (1, high), (-1, high))):
            lines.append("vertex %d %d %d %g %g 0 %g %g" % (round(half * a * cx), round(half * a * cy), z,
                                                         round(-cy, 6) + 0.0, round(cx, 6) + 0.0,
                                                         (a + 1) / 2 * 0.875 + 0.0625,
                                                         0.5625 if z == high else 0.9375))
            group, weight = (0, 2048) if z == high else (1, 1024)
            wind.append("wind %d %d %d 0 %d" % (group, base + k, weight, weight))
        faces += ["face %d %d %d" % (base, base + 1, base + 2), "face %d %d %d" % (base, base + 2, base + 3),
                  "face %d %d %d" % (base, base + 2, base + 1), "face %d %d %d" % (base, base + 3, base + 2)]
    lines += faces
    lines.append("group 0 0 %d" % trunk_faces)
    lines.append("group 0 %d %d flags 2" % (trunk_faces, len(faces) - trunk_faces))
    lines.append("collision 3")
    return "\n".join(lines + wind) + "\n"


def forest(tool):
    package(tool, os.path.join("levels", "forest"), "forest", FOREST, [("tree0", tree(4)), ("tree1", tree(2))],
            [("tree", tree_texture())])


if __name__ == "__main__":
    main()
