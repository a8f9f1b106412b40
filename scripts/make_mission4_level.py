#!/usr/bin/env python3
"""Makes mission 4's level: the yard the map computer is shown on.

  missions/m04/objects.qsc   the level (models of the world package,
                             levels/world/world.mtp): a 40 x 40 m yard of
                             sixteen 10 x 10 m slabs whose tops are the floor
                             at z 0; two 10 m glass walls across its north
                             half; a row of six 1 m crates in the south west;
                             the player (level id 0, team 0) in the yard's
                             south east facing north, carrying a knife and a
                             remote mine layer with two mines and the radio
                             detonator (a mine he lays is set off by a click
                             on the map or by the detonator); the noon
                             light; the level's flow (level id 2, after the
                             player: it starts the level and the camera that
                             follows him); the noon sky (level id 84, its
                             keyframe 85); the models' 300 m cut-off, beyond
                             the map camera's 225 m; and the map computer's
                             area limit (level id 60), a 200 m square around
                             the yard's centre. Later blocks of the file
                             (objectives, highlights, soldiers) are appended
                             after the marker line this script writes last,
                             and kept when it runs again.

  missions/m04/plans/       mission 4's second level, mission 9 (Level9):
                             the same yard without guards or highlights, whose
                             map computer shows two plan pictures instead of
                             the map: mission.qsc, objects.qsc (the yard and
                             the plans, level ids 86 and 87) and the pictures
                             plan_yard.jpg (the yard from above: slabs, walls,
                             crates, the player's start) and plan_route.jpg
                             (the way through the gap), 320 x 240 each.

Usage: scripts/make_mission4_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root; it compiles the levels and mission scripts with
the tool (.qvm images beside them). The files are committed.
"""
import argparse
import os
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
MISSION = os.path.join("missions", "m04")
METRE = 4096
SLAB = 10 * METRE
YARD_X = 61440           # south west corner of the yard
YARD_Y = 61440
YARD_SIDE = 4 * SLAB     # 40 m
CENTRE_X = YARD_X + YARD_SIDE // 2
CENTRE_Y = YARD_Y + YARD_SIDE // 2
PLAYER_X = YARD_X + 30 * METRE
PLAYER_Y = YARD_Y + 10 * METRE
LIMIT_SIDE_M = 200.0
PLANS = os.path.join(MISSION, "plans")
PLANS_MISSION_ID = 9
PLAN_W, PLAN_H = 320, 240
# The mines are set off by a click on the map or by the radio detonator he carries.
# The mine layer is added last, so that it is the weapon in his hand at the start.
PLAYER_WEAPONS = ("Human_AddWeapon(WEAPON_ID_KNIFE) + Human_AddWeapon(WEAPON_ID_DETONATOR) + "
                  "Human_AddWeapon(WEAPON_ID_REMOTEMINE) + Human_AddAmmo(AMMO_ID_REMOTEMINE, 2)")
MARKER = "// --- Appended blocks (kept when this script runs again) ---"


# The mission's end and its failure, read by the level flow.
COMPLETE = "EditVariable_72.nValue > 0 && EditVariable_73.nValue > 0 && AreaActivate_68.nActive > 0"
FAILED = "LevelFlow_2.nTick >= 1800 || HumanPlayer_0.isDead != 0"


def level():
    rigid = []
    for i in range(4):
        for j in range(4):
            x = YARD_X + SLAB // 2 + i * SLAB
            y = YARD_Y + SLAB // 2 + j * SLAB
            rigid.append(("Floor %d" % (4 * i + j + 1), x, y, -METRE // 4, 0.0, "slab"))
    # Two glass walls along x across the north half, 3 m high, with a 2 m gap between them.
    wall_y = YARD_Y + 28 * METRE
    rigid.append(("Wall west", YARD_X + 14 * METRE, wall_y, 3 * METRE // 2, 0.0, "wall"))
    rigid.append(("Wall east", YARD_X + 26 * METRE, wall_y, 3 * METRE // 2, 0.0, "wall"))
    for k in range(6):
        rigid.append(("Crate %d" % (k + 1), YARD_X + 4 * METRE + k * METRE, YARD_Y + 6 * METRE, METRE // 2, 0.0,
                      "box"))
    lines = [
        "// Mission 4: a 40 m yard seen on the map computer: slabs, two glass walls,",
        "// a row of crates, the player and the map's area limit.",
        "// Made by scripts/make_mission4_level.py.",
        'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
        '  "RenderGroup", "Int32", "Protect from shadows", "bool8", "Excluded from clipping against portals", "bool8");',
        'Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
        '  "Weapon", "VarString", "1st Person Model", "String16");',
        'Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", "Mapcomputer unavailable expression",',
        '  "VarString");',
        'Task_DeclareParameters("DefineComputerLimit", "Position", "Real64x3", "Quadrant Size (m)", "Real32");',
        'Task_New(1, "Static", "",',
    ]
    items = []
    for n, (name, x, y, z, turn, model) in enumerate(rigid):
        items.append('  Task_New(%d, "EditRigidObj", "%s", %d, %d, %d, 0, 0, %s, "%s", 5, 0, 0)'
                     % (100 + n, name, x, y, z, repr(turn), model))
    lines.append(",\n".join(items) + ");")
    lines += [
        'Task_New(6, "Dynamic", "",',
        '  Task_New(0, "HumanPlayer", "Player", %d, %d, 0, 0.0, "velko_1", 0, "%s",'
        % (PLAYER_X, PLAYER_Y, PLAYER_WEAPONS),
        '    "000_01_1", Task_New(-1, "HumanPlayerInput", "Input", "", "")));',
        # Noon over the yard, and the level's flow after the player: it starts the level and the camera that follows him.
        'Task_DeclareParameters("GlobalLight", "Radiosity intensity ", "Real32");',
        'Task_DeclareParameters("GlobalLightKeyframe", "Time", "Real32", "Ambient color terrain", "RGB",',
        '  "Fog color terrain", "RGB", "Fog density terrain", "Real32", "Ambient color object category 1", "RGB",',
        '  "Sky color", "RGB");',
        'Task_DeclareParameters("Dirlight", "Sun/Moon Texture", "String32", "Sun/Moon Size", "Real32",',
        '  "Shadow intensity", "Real32");',
        'Task_DeclareParameters("DirlightKeyframe", "Time", "Real32", "Beta", "Angle", "Gamma", "Angle",',
        '  "Front Color", "RGB", "Back Color", "RGB");',
        'Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", "VarString",',
        '  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", "Real32");',
        'Task_New(80, "GlobalLight", "Daylight", 1000,',
        '  Task_New(81, "GlobalLightKeyframe", "Noon", 12, 0.5, 0.5, 0.5, 0.6, 0.7, 0.9, 0.1, 0.5, 0.5, 0.5,',
        '    0.6, 0.75, 1));',
        'Task_New(82, "Dirlight", "Sun", "sun.tex", 32, 0.25,',
        '  Task_New(83, "DirlightKeyframe", "Noon", 12, 1.2, 1.5708, 1, 1, 0.95, 0.15, 0.15, 0.2));',
        # The noon sky: a dome deep blue overhead, paling through light blue to a hazy white at the horizon.
        'Task_DeclareParameters("FlatSky", "Fog Amount", "Real32", "Z Pos", "Real32", "Distance", "Real32",',
        '  "Fog Color", "RGB", "SkyDome Angle", "Degrees", "SkyDome Top Colour", "RGB",',
        '  "SkyDome Middle Colour 1", "RGB", "SkyDome Bottom Colour 1", "RGB");',
        'Task_DeclareParameters("FlatSkyKeyframe", "Time", "Real32", "SkyDome Top Colour", "RGB",',
        '  "SkyDome Middle Colour 1", "RGB", "SkyDome Middle Colour 2", "RGB", "SkyDome Bottom Colour 1", "RGB",',
        '  "SkyDome Bottom Colour 2", "RGB");',
        'Task_New(84, "FlatSky", "Sky", 0.5, 5, 100, 0.7, 0.75, 0.8, 15, 0.15, 0.3, 0.6, 0.4, 0.6, 0.85,',
        '  0.7, 0.8, 0.9,',
        '  Task_New(85, "FlatSkyKeyframe", "Noon", 12, 0.15, 0.3, 0.6, 0.4, 0.6, 0.85, 0.4, 0.6, 0.85, 0.7, 0.8, 0.9,',
        '    0.7, 0.8, 0.9));',
        # Complete once the player has been by the crates and in the gap and stands on the yard's north
        # side (make_mission4_objects.py's logic block); failed when the guard changes a minute in, or
        # when the player dies.
        'Task_New(2, "LevelFlow", "Flow", %d, %d, 4096, 12.0, "%s", "%s", 0, 0);' % (CENTRE_X, CENTRE_Y, COMPLETE,
                                                                                    FAILED),
        # The yard's models stay drawn out to 300 m, so that the map camera 225 m above shows them.
        'Task_DeclareParameters("ModelLODSettings", "Model", "String16", "Distance to LOD 2", "Real32",',
        '  "Distance to LOD 3", "Real32", "Distance to LOD 4", "Real32", "Distance to LOD 5", "Real32",',
        '  "Distance to cutoff", "Real32");',
        'Task_New(-1, "ModelLODSettings", "Slab", "slab", 0, 0, 0, 0, 300);',
        'Task_New(-1, "ModelLODSettings", "Wall", "wall", 0, 0, 0, 0, 300);',
        'Task_New(-1, "ModelLODSettings", "Crate", "box", 0, 0, 0, 0, 300);',
        'Task_New(60, "DefineComputerLimit", "Map limit", %d, %d, 0, %s);' % (CENTRE_X, CENTRE_Y, repr(LIMIT_SIDE_M)),
        MARKER,
    ]
    return "\n".join(lines) + "\n"


def plans_mission():
    return "\n".join([
        "// Mission 9: mission 4's yard again, whose map computer shows plan pictures",
        "// instead of the map. Made by scripts/make_mission4_level.py.",
        'DefineMission(%d, "T", "W", "N", "9",' % PLANS_MISSION_ID,
        '              "Yard Plans",',
        '              "Study the plans of the yard on the map computer.",',
        '              "Day",',
        '              "missions/m04/plans",',
        '              "locations/town",',
        '              "levels/world",',
        '              "town",',
        '              "world",',
        '              "mission04.spr");',
    ]) + "\n"


def plans_level():
    # Mission 9 shows the plans only: its flow neither ends nor fails (it has none of mission 4's logic).
    text = level().replace(MARKER + "\n", "").replace('"%s", "%s"' % (COMPLETE, FAILED), '"", ""')
    text = text.replace("// Mission 4: a 40 m yard", "// Mission 9: mission 4's 40 m yard", 1)
    return text + "\n".join([
        "// The plans the map computer shows in place of the map, in this order.",
        'Task_DeclareParameters("ComputerPlan", "Picture filename", "String256");',
        'Task_New(86, "ComputerPlan", "Yard plan", "LOCAL:%s/plan_yard.jpg");' % PLANS.replace(os.sep, "/"),
        'Task_New(87, "ComputerPlan", "Route plan", "LOCAL:%s/plan_route.jpg");' % PLANS.replace(os.sep, "/"),
    ]) + "\n"


# The plan pictures: the yard from above, 3.75 pixels a metre, north up, on
# a dark blue ground, placed where the computer's casing leaves the screen
# open (the picture is stretched over the whole screen); x and y in metres
# from the yard's south west corner.
PLAN_GROUND = (14, 26, 58)
PLAN_SCALE = 3.75
PLAN_LEFT = (PLAN_W - 40 * PLAN_SCALE) / 2
PLAN_TOP = 26


def plan_pixel(mx, my):
    return int(PLAN_LEFT + mx * PLAN_SCALE), int(PLAN_TOP + (40 - my) * PLAN_SCALE)


def plan_picture(route):
    pixels = [[PLAN_GROUND for _ in range(PLAN_W)] for _ in range(PLAN_H)]

    def rect(x0, y0, x1, y1, colour):
        px0, py1 = plan_pixel(x0, y0)
        px1, py0 = plan_pixel(x1, y1)
        for py in range(max(0, py0), min(PLAN_H, py1)):
            for px in range(max(0, px0), min(PLAN_W, px1)):
                pixels[py][px] = colour

    # The slabs' outlines every 10 m, the walls, the crates and the start.
    for k in range(5):
        rect(10 * k - 0.27, 0, 10 * k + 0.27, 40, (60, 90, 150))
        rect(0, 10 * k - 0.27, 40, 10 * k + 0.27, (60, 90, 150))
    rect(9, 27.5, 19, 28.5, (200, 220, 255))
    rect(21, 27.5, 31, 28.5, (200, 220, 255))
    rect(3.5, 5.5, 9.5, 6.5, (230, 200, 40))
    rect(29, 9, 31, 11, (40, 220, 80))
    if route:
        # The way from the start through the gap between the walls.
        rect(29.6, 10, 30.4, 20, (240, 70, 60))
        rect(20, 19.6, 30.4, 20.4, (240, 70, 60))
        rect(19.6, 19.6, 20.4, 36, (240, 70, 60))
    return pixels


def write_targa(path, pixels):
    """24-bit uncompressed, top row first."""
    header = struct.pack("<BBBHHBHHHHBB", 0, 0, 2, 0, 0, 0, 0, 0, PLAN_W, PLAN_H, 24, 0x20)
    body = bytearray()
    for row in pixels:
        for r, g, b in row:
            body += bytes([b, g, r])
    with open(path, "wb") as f:
        f.write(header + bytes(body))


def write_plans(tool):
    folder = os.path.join(DATA, PLANS)
    os.makedirs(folder, exist_ok=True)
    with open(os.path.join(folder, "mission.qsc"), "w") as out:
        out.write(plans_mission())
    with open(os.path.join(folder, "objects.qsc"), "w") as out:
        out.write(plans_level())
    with tempfile.TemporaryDirectory() as work:
        for name, route in (("plan_yard", False), ("plan_route", True)):
            source = os.path.join(work, name + ".tga")
            write_targa(source, plan_picture(route))
            subprocess.run([tool, "makejpeg", source, os.path.join(folder, name + ".jpg"), "--quality", "85"],
                           cwd=DATA, check=True, stdout=subprocess.DEVNULL)
    for name in ("mission.qsc", "objects.qsc"):
        subprocess.run([tool, "compile", os.path.join(PLANS, name)], cwd=DATA, check=True)
        os.remove(os.path.join(DATA, PLANS, name[:-4] + ".qas"))


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission4_level: no tessavoor-tool at %s" % tool)
    path = os.path.join(DATA, MISSION, "objects.qsc")
    appended = ""
    if os.path.exists(path):
        with open(path) as old:
            text = old.read()
        if MARKER in text:
            appended = text.split(MARKER + "\n", 1)[1] if (MARKER + "\n") in text else ""
    with open(path, "w") as out:
        out.write(level() + appended)
    for name in ("mission.qsc", "objects.qsc"):
        subprocess.run([tool, "compile", os.path.join(MISSION, name)], cwd=DATA, check=True)
        os.remove(os.path.join(DATA, MISSION, name[:-4] + ".qas"))
    write_plans(tool)
    print("wrote", os.path.join("data", MISSION, "objects.qsc"), "and its image")
    print("wrote", os.path.join("data", PLANS), "(mission 9: the yard with plans)")


if __name__ == "__main__":
    main()
