#!/usr/bin/env python3
"""Makes mission 14, the smoke field: the player on the terrain sample's flat
east plain with a smoke pot burning in front of him; the fence, the mine field
and the props are added by their own modules through the Level record below.

  missions/m14/mission.qsc      the definition (id 14, "Level14"; not in the
                                single-player order): the car's package as the
                                location and the level's package
  missions/m14/objects.qsc      the level: the terrain sample (ground, sky,
                                light; its base map as level id 8, leaving 3
                                to the smoke), and in the Dynamic 30:
                                the player (level id 0, a rifleman with the
                                rifle) facing north (+y),
                                a smoke pot (Smoke_3) on the ground 6 m north
                                of him: 30 puffs a second of grey smoke rising
                                at 1 to 1.6 m/s from a disc 0.3 m across, each
                                living 3 s and fading over 1.5 s, growing from
                                0.4 m by 0.8 m a second;
                                the level flow (LevelFlow_33) at noon
  missions/m14/heightmaps/heightmaps.res, textures/*.tex   the terrain
                                sample's grids and textures, copied byte for
                                byte
  the images (.qvm) of the two scripts

Usage: scripts/make_mission14_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root after scripts/make_mission20_level.py (the car's
package); the results are committed, and a second run writes the same bytes.
"""
import argparse
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import make_mission20_level as m20  # noqa: E402
import make_sample_models as models  # noqa: E402

DATA = models.DATA
M = m20.M

# The player's start on the terrain sample's flat east plain (world units), as mission 20's car.
X0, Y0 = m20.CAR_X, m20.CAR_Y
DYNAMIC_ID, FLOW_ID, SMOKE_ID, BASE_MAP_ID = 30, 33, 3, 8
SMOKE_AHEAD = 6.0       # metres north of the player


class Level:
    """The parts of mission 14's object script that the modules fill in: parameter declarations,
    tasks under the Dynamic and whole statements after it. Points whose ground height is wanted are
    asked for through ground(), which answers after the terrain tool has run."""

    def __init__(self, tool):
        self.tool = tool
        self.declarations = []
        self.dynamic = []
        self.after = []

    def declare(self, text):
        if text not in self.declarations:
            self.declarations.append(text)

    def ground(self, points):
        return m20.ground_heights(self.tool, points)


def add_player_and_smoke(level):
    player_z, smoke_z = level.ground([(X0, Y0), (X0, Y0 + SMOKE_AHEAD * M)])
    level.declare('Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", '
                  '"String16", "Team", "Int32",\n  "Weapon", "VarString", "1st Person Model", "String16");\n')
    level.declare('Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", '
                  '"Mapcomputer unavailable expression",\n  "VarString");\n')
    level.declare('Task_DeclareParameters("Smoke", "Position", "ObjectPos", "Alpha", "Angle", "Gamma", "Angle",\n'
                  '  "Number of Particles", "Int32", "Radius", "Real32", "Maximum Random Angle", "Angle",\n'
                  '  "Minimum Velocity", "Real32", "Maximum Velocity", "Real32", "Colour", "RGB", '
                  '"Life Time", "Real32",\n'
                  '  "Fade Time", "Real32", "Fade Mode", "Int32", "Sprite index", "Int32", '
                  '"Particle Size", "Real32",\n'
                  '  "Particle Size Delta", "Real32", "Minimum Rotation Speed", "Angle", '
                  '"Maximum Rotation Speed", "Angle",\n'
                  '  "Intensity", "Real32", "Gravity factor", "Real32", "Initial generate factor value", '
                  '"Real64",\n'
                  '  "Generate factor", "VarString", "Move Particles", "bool8", "View cutoff", "Real32", '
                  '"Do Damage", "bool8",\n'
                  '  "Damage Per Sec", "Real32", "Damage Radius (m)", "Real32");\n')
    weapons = "Human_AddWeapon(WEAPON_ID_RIFLE) + Human_AddAmmo(AMMO_ID_556X45, 60)"
    level.dynamic.append(
        '  Task_New(0, "HumanPlayer", "Rifleman", %.0f, %.0f, %.1f, 0, "velko_1", 0,\n    "%s", "000_01_1",\n'
        '    Task_New(-1, "HumanPlayerInput", "Input", "", ""))' % (X0, Y0, player_z, weapons))
    # A smoke pot on the ground: straight up, 20 degrees of spread, 120 particles (3 s at 30 a
    # second plus the fade), grey, sprite 3 ("smoke1.spr"), turning slowly either way.
    level.dynamic.append(
        '  Task_New(%d, "Smoke", "Smoke pot", %.0f, %.0f, %.1f, 0, 0,\n'
        '    120, 0.15, 0.3490659, 1.0, 1.6, 2.4, 2.4, 2.4, 3.0,\n'
        '    1.5, 0, 3, 0.4,\n'
        '    0.8, -0.5, 0.5,\n'
        '    1, 0, 30,\n'
        '    "", FALSE, 100, FALSE,\n'
        '    0, 0)' % (SMOKE_ID, X0, Y0 + SMOKE_AHEAD * M, smoke_z))


def add_flow(level):
    level.declare('Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", '
                  '"VarString",\n  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", '
                  '"Real32");\n')
    level.after.append('Task_New(%d, "LevelFlow", "Flow", %.0f, %.0f, 4096, 12.0, "", "", FALSE, 0);\n'
                       % (FLOW_ID, X0, Y0))


def extra_modules():
    """The other modules' additions, when they are present: each a function of the Level."""
    adders = []
    try:
        import mission14_fence  # noqa: F401
        adders.append(mission14_fence.add_fence_and_minefield)
    except ImportError:
        pass
    return adders


def level_text(tool):
    level = Level(tool)
    add_player_and_smoke(level)
    for add in extra_modules():
        add(level)
    add_flow(level)
    with open(os.path.join(DATA, m20.TERRAIN_OBJECTS)) as source:
        terrain = source.read()
    # The terrain's base map gives its level id 3 to the smoke ("Smoke_3"); nothing names the map by it.
    base_map = 'Task_New(3, "TerrainMap", "Base"'
    if base_map not in terrain:
        sys.exit("make_mission14_level: the terrain sample's base map is no longer level id 3")
    terrain = terrain.replace(base_map, 'Task_New(%d, "TerrainMap", "Base"' % BASE_MAP_ID, 1)
    return ("// Mission 14: the smoke field on the terrain sample (scripts/make_mission14_level.py).\n" +
            terrain + "".join(level.declarations) + 'Task_New(%d, "Dynamic", "",\n' % DYNAMIC_ID +
            ",\n".join(level.dynamic) + ");\n" + "".join(level.after))


MISSION = """// Mission 14: smoke on the plain (scripts/make_mission14_level.py).
DefineMission(14, "S", "F", "N", "X",
              "Smoke Field",
              "Walk through the smoke on the plain.",
              "Noon",
              "missions/m14",
              "levels/car",
              "levels/fence",
              "car",
              "fence",
              "mission14.spr");
"""


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(models.ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission14_level: no tessavoor-tool at %s" % tool)
    folder = os.path.join("missions", "m14")
    m20.copy_terrain(folder)
    m20.write(os.path.join(folder, "mission.qsc"), MISSION)
    m20.write(os.path.join(folder, "objects.qsc"), level_text(tool))
    m20.compile_scripts(tool, folder, ("mission", "objects"))
    print("wrote", os.path.join("data", folder))


if __name__ == "__main__":
    main()
