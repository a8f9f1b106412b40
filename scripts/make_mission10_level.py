#!/usr/bin/env python3
"""Makes mission 10, the usable objects of the depot, and its sounds.

  missions/m10/mission.qsc      the definition (id 10, "Level10"): the depot of
                                the building package as its location
                                (levels/building, "building") and the objects
                                package (levels/objects, "objects", made by
                                scripts/make_objects_package.py) as its level
  missions/m10/objects.qsc      the level: the depot (its lobby y 0..4 m, the
                                study behind it, 4 m wide, 3 m high; the
                                building at 100000, 100000, 100000), and in it
                                - Door_3, a hinged oak door 0.98 m wide in the
                                  1 x 2 m opening of portal 1 between lobby and
                                  study, opening 90 degrees into the study in 1 s
                                  and linked to the portal;
                                - Door_4, the same in the entrance (portal 0),
                                  locked while Terminal_7 is not hacked;
                                - Door_5, a steel sliding door in the study,
                                  locked and pickable in 5 s, sliding 0.95 m in
                                  1.5 s, not linked;
                                - the player (level id 0) in the lobby 0.83 m
                                  before Door_3's handle, facing it (+y), inside
                                  AreaActivate_20, a 2 m box of CRITERIA_HUMAN
                                  around its start;
                                - Terminal_7, a desk with its computer at the
                                  lobby's west wall, hacked in 6 s;
                                - GenericTBA_8, a code pad on the east wall by
                                  the entrance (3 s, opened when finished);
                                - Switch_9, a wall switch on the east wall
                                  1.4 m up in its five models ("360_15_1" on);
                                - ExplodeObject_11 and _12, two 1 m pine crates
                                  of explosives side by side in the study, 0.1 m
                                  apart (damage of 2 sets one off
                                  after 1 s; its own blast: 2 within 2 m,
                                  falling off over 3 m more);
                                - the mission's logic: the player hacks the
                                  desk computer (which unlocks the front door)
                                  and opens the front door for the team
                                  outside: DefineComputerObjective_22 with
                                  the two objectives, MissionTimer_21 (five
                                  minutes before the night shift), the
                                  MissionScoreSettings_23, HQ's briefing
                                  (StatusMessage_24) and HQ once the door is
                                  unlocked (StatusMessage_25);
                                - the level flow (LevelFlow_1) at 10 pm,
                                  complete when the computer is hacked and
                                  the front door open, failed (for good) when
                                  the player dies or the night shift comes;
                                - the night's light (GlobalLight_70): the
                                  depot's lamps light every object; the night
                                  sky (FlatSky_72)
  missions/m10/sounds/          the sound definitions and samples of the
                                objects: "switch_1" (a toggle's snap),
                                "button_1" (a push button's click), the door's
                                "door_unlatch", "door_creak" (looped),
                                "door_thud", the sliding door's "slide_roll"
                                (looped) and "slide_stop", the crate's
                                "explo_crate", the timed actions' defaults
                                "explo_02_m", "tba_hackcomp" and
                                "tba_codepad" (looped)
  the images (.qvm) of the three scripts

Usage: scripts/make_mission10_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root after scripts/make_objects_package.py; the
results are committed.
"""
import argparse
import math
import os
import shutil
import subprocess
import sys
import tempfile

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import campaign_objects  # noqa: E402
import make_sample_sounds as snd  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
MISSION = os.path.join("missions", "m10")
METRE = 4096
CM = 40.96
# The building and its openings (make_sample_models.py): lobby y 0..4 m, study
# 4..8 m, walls at x -2..2 m of its origin, openings x -0.5..0.5 m, z 0..2 m.
BX, BY, BZ = 100000, 100000, 100000
HALF_WIDTH = 2 * METRE
DEPTH = 4 * METRE
OPENING_X0 = BX - METRE // 2
FACADE_Y = BY - 256
# The door leaves hang 1 cm inside the opening's side.
HINGE_X = OPENING_X0 + 41
HANDLE = 85 * CM
QUARTER = 1.5707964


def sound(name, make, volume, begin, end, looped=False):
    return (name, make, volume, begin, end, looped)


def snap(seed, pitch, decay, click):
    """A switch or button: a short struck tone with the click of its contacts."""
    return lambda: snd.ping(0.12, [(0.0, pitch)], decay, harmonics=(1.0, 0.4, 0.2), click=click, seed=seed)


def creak(seed, seconds, hz):
    """A hinge turning: a slow rubbing squeal that wavers about `hz`, looped."""
    def make():
        noise = snd.Noise(seed)
        count = int(snd.RATE * seconds)
        rub = snd._filtered_noise(noise, count, 300, 2500)
        out = []
        for i in range(count):
            t = i / snd.RATE
            squeal = math.sin(2 * math.pi * hz * t + 1.5 * math.sin(2 * math.pi * 3.0 * t))
            out.append(0.5 * squeal + 1.5 * rub[i])
        return out
    return make


def roll(seed, seconds):
    """A door's rollers in their track: low rumbling noise with the rattle of the wheels, looped."""
    def make():
        noise = snd.Noise(seed)
        count = int(snd.RATE * seconds)
        rumble = snd._filtered_noise(noise, count, 40, 400)
        return [rumble[i] * (1.0 + 0.4 * math.sin(2 * math.pi * 22 * i / snd.RATE)) for i in range(count)]
    return make


def clicks(seed, seconds, every, resonance):
    """Keys typed at a steady pace: one key click every `every` seconds, looped."""
    def make():
        count = int(snd.RATE * seconds)
        out = [0.0] * count
        k = 0
        while True:
            first = int(snd.RATE * every * k)
            if first >= count:
                break
            snd._mix_at(out, first, snd.key_click(seed + k, resonance + 150 * (k % 3)))
            k += 1
        return out
    return make


SOUNDS = [
    sound("switch_1", snap(1001, 1800.0, 60.0, 1.2), 0.8, 1.0, 10.0),
    sound("button_1", snap(1002, 2600.0, 90.0, 0.8), 0.7, 1.0, 8.0),
    sound("door_unlatch", snap(1003, 900.0, 40.0, 1.0), 0.8, 1.0, 12.0),
    sound("door_creak", creak(1004, 1.0, 420.0), 0.5, 1.0, 15.0, True),
    sound("door_thud", lambda: snd.blow(1005, 0.3, 70.0, False), 0.9, 1.0, 20.0),
    sound("slide_roll", roll(1006, 1.0), 0.6, 1.0, 15.0, True),
    sound("slide_stop", lambda: snd.blow(1007, 0.25, 110.0, False), 0.8, 1.0, 18.0),
    sound("explo_crate", lambda: snd.blast(1008, False), 1.0, 5.0, 400.0),
    sound("explo_02_m", lambda: snd.blast(1009, False), 1.0, 5.0, 300.0),
    sound("tba_hackcomp", clicks(1010, 1.2, 0.15, 2200.0), 0.5, 0.5, 6.0, True),
    sound("tba_codepad", lambda: snd.ping(1.0, [(0.0, 1209.0), (0.35, 1336.0), (0.7, 1477.0)], 25.0,
                                          harmonics=(1.0,), seed=1011), 0.5, 0.5, 6.0, True),
]


def make_sounds(tool, work):
    """The samples through makesound, the archive through pack, the definitions' script."""
    folder = os.path.join(DATA, MISSION, "sounds")
    os.makedirs(folder, exist_ok=True)
    members, definitions = [], []
    for name, make, volume, begin, end, looped in SOUNDS:
        source = os.path.join(work, name + "_pcm.wav")
        snd.riff(source, 1, snd.RATE, [(s,) for s in snd.to_pcm(make(), 0.7)])
        sample = os.path.join(work, name + ".wav")
        snd.run([tool, "makesound", source, sample], DATA)
        members.append("LOCAL:%s/sounds/%s.wav=%s" % (MISSION, name, sample))
        definitions.append('DefineSound("%s", "%s", %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, %8.08f, -1, -1, -1, '
                           '%8.08f, %s);' % (name, name, 0, 0, 0, volume, begin, end, -1.0,
                                             "TRUE" if looped else "FALSE"))
    snd.run([tool, "pack", "--format", "ires", os.path.join(MISSION, "sounds", "sounds.res")] + members, DATA)
    with open(os.path.join(folder, "sounds.qsc"), "w") as out:
        out.write("\n".join(definitions) + "\n")


def real(value):
    return repr(float(value))


# The depot's light at night, in each of its missions: outside a dark blue
# ground and sky (terrain ambient, fog and sky colour), and the storeroom
# lamps, a slightly warm white, as the ambient light of every object. The
# night sky's dome is near black overhead and a little lighter at the horizon.
NIGHT_GROUND = (0.05, 0.05, 0.08)
NIGHT_SKY = (0.02, 0.02, 0.05)
DEPOT_LAMPS = (0.6, 0.6, 0.55)
SKY_TOP = (0.01, 0.01, 0.03)
SKY_HORIZON = (0.04, 0.04, 0.07)
LIGHT_ID = 70


def rgb(colour):
    return ", ".join(repr(c) for c in colour)


def night_light():
    """The declarations and the GlobalLight of the depot's night (its keyframe the next id)."""
    return [
        'Task_DeclareParameters("GlobalLight", "Radiosity intensity ", "Real32");',
        'Task_DeclareParameters("GlobalLightKeyframe", "Time", "Real32", "Ambient color terrain", "RGB",',
        '  "Fog color terrain", "RGB", "Fog density terrain", "Real32", "Ambient color object category 1", "RGB",',
        '  "Sky color", "RGB");',
        'Task_DeclareParameters("FlatSky", "Fog Amount", "Real32", "Z Pos", "Real32", "Distance", "Real32",',
        '  "Fog Color", "RGB", "SkyDome Angle", "Degrees", "SkyDome Top Colour", "RGB", "SkyDome Middle Colour 1", "RGB",',
        '  "SkyDome Bottom Colour 1", "RGB");',
        'Task_DeclareParameters("FlatSkyKeyframe", "Time", "Real32", "SkyDome Top Colour", "RGB",',
        '  "SkyDome Middle Colour 1", "RGB", "SkyDome Middle Colour 2", "RGB", "SkyDome Bottom Colour 1", "RGB",',
        '  "SkyDome Bottom Colour 2", "RGB");',
        "// The night outside and the depot's lamps, and the night sky.",
        'Task_New(%d, "GlobalLight", "Depot lamps", 1000,' % LIGHT_ID,
        '  Task_New(%d, "GlobalLightKeyframe", "Night", 0, %s, %s, 0, %s, %s));'
        % (LIGHT_ID + 1, rgb(NIGHT_GROUND), rgb(NIGHT_SKY), rgb(DEPOT_LAMPS), rgb(NIGHT_SKY)),
        'Task_New(%d, "FlatSky", "Night sky", 0.5, 5, 100, %s, 15, %s, %s, %s,' % (LIGHT_ID + 2, rgb(NIGHT_SKY),
                                                                                  rgb(SKY_TOP), rgb(NIGHT_SKY),
                                                                                  rgb(SKY_HORIZON)),
        '  Task_New(%d, "FlatSkyKeyframe", "Night", 0, %s, %s, %s, %s, %s));'
        % (LIGHT_ID + 3, rgb(SKY_TOP), rgb(NIGHT_SKY), rgb(NIGHT_SKY), rgb(SKY_HORIZON), rgb(SKY_HORIZON)),
    ]


def mission():
    return "\n".join([
        "// Mission 10: the depot's doors, trigger box, terminal, code pad, switch and",
        "// exploding crates (scripts/make_mission10_level.py).",
        'DefineMission(10, "T", "W", "N", "X",',
        '              "Depot Devices",',
        '              "Hack the desk computer to unlock the front door, and open it for the team outside.",',
        '              "Night",',
        '              "missions/m10",',
        '              "levels/building",',
        '              "levels/objects",',
        '              "building",',
        '              "objects",',
        '              "mission10.spr");',
    ]) + "\n"


DECLARATIONS = [
    'Task_DeclareParameters("Building", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Inside ambient", "RGB");',
    'Task_DeclareParameters("Door", "Position start", "ObjectPos", "Position stop X", "Real32", "Position stop Y", "Real32",',
    '  "Orientation", "Real32x9", "Model", "String16", "Max angle", "Real32", "Open time", "Real32", "Pickable", "bool8",',
    '  "Open Both Ways", "bool8", "Pick lock time (s)", "Real32", "Locked expression", "VarString",',
    '  "StopOnCollision", "bool8", "Link up to a portal", "bool8", "Open sound", "String16", "Close sound", "String16",',
    '  "Move sound", "String16", "Begin open sound", "String16", "Begin close sound", "String16");',
    *campaign_objects.lines("AreaActivate"),
    'Task_DeclareParameters("Terminal", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Destroyed model", "String16", "Damage scale", "Real32", "Active", "VarString", "Hack Time (s)", "Real32");',
    'Task_DeclareParameters("GenericTBA", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Destroyed model", "String16", "Damage scale", "Real32", "Explodable", "bool8", "Activate Time (s)", "Real32",',
    '  "Click to select sprite", "DropDownCombo");',
    'Task_DeclareParameters("Switch", "Position", "ObjectPos", "Orientation", "Real32x9", "Initial on", "bool8",',
    '  "On model", "String16", "On pressed model", "String16", "Off model", "String16", "Off pressed model", "String16",',
    '  "Destroyed model", "String16", "Destructable", "bool8");',
    'Task_DeclareParameters("ExplodeObject", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Destroyed model", "String16", "Damage scale", "Real32", "Explosion radius", "Real32",',
    '  "Explosion falloff radius", "Real32", "Explosion damage scale", "Real32", "Explosion delay", "Real32",',
    '  "Explosion fragments", "Int32", "Explosion fireballs", "Int32", "Explosion sound", "String16");',
    'Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
    '  "Weapon", "VarString", "1st Person Model", "String16");',
    'Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", "Mapcomputer unavailable expression",',
    '  "VarString");',
    'Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Start time", "Real32", "Complete", "VarString",',
    '  "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", "Real32");',
]

# The mission's logic objects (mission 10's own: the other depot missions share DECLARATIONS).
LOGIC_DECLARATIONS = [
    'Task_DeclareParameters("MissionTimer", "Start Timer Expression", "VarString",',
    '  "Pause Timer Expression", "VarString", "Time In Seconds", "Real32");',
    *campaign_objects.lines("DefineComputerObjective"),
    *campaign_objects.lines("MissionScoreSettings"),
    *campaign_objects.lines("StatusMessage"),
]


def door(level_id, name, x, y, turn, model, stop_x, max_angle, open_time, pickable, pick_time, locked, link, sounds):
    return ('  Task_New(%d, "Door", "%s", %d, %d, %d, %s, 0.0, 0, 0, %s, "%s", %s, %s, %s, FALSE, %s, "%s", TRUE, %s,'
            ' "%s", "%s", "%s", "%s", "%s")'
            % (level_id, name, x, y, BZ, real(stop_x), real(turn), model, real(max_angle), real(open_time),
               "TRUE" if pickable else "FALSE", real(pick_time), locked, "TRUE" if link else "FALSE", *sounds))


def explode_object(level_id, name, x, y):
    # A 1 m pine crate of explosives: twice the default capacity, so that six rifle rounds or a blast close by
    # set it off; its own blast (2, twice what a body can take) kills within 2 m even through a vest, wounds
    # out to 5 m and sets off a crate beside it.
    return ('  Task_New(%d, "ExplodeObject", "%s", %d, %d, %d, 0, 0, 0, "crate_1", "crate_d_1", 2.0, 2.0, 3.0, 2.0,'
            ' 1.0, 10, 3, "explo_crate")' % (level_id, name, x, y, BZ))


HINGED_SOUNDS = ("door_thud", "door_thud", "door_creak", "door_unlatch", "door_creak")
SLIDING_SOUNDS = ("slide_stop", "slide_stop", "slide_roll", "door_unlatch", "slide_roll")
# The player stands 0.83 m before Door_3's handle (in the lobby), facing it.
PLAYER_X = HINGE_X + int(HANDLE) - 475
PLAYER_Y = BY + DEPTH - 3384
CRATE_Y = BY + DEPTH + 3 * METRE


def level():
    lines = [
        "// Mission 10's level: the depot's usable objects and the player before the",
        "// study's door. Made by scripts/make_mission10_level.py.",
    ] + DECLARATIONS + LOGIC_DECLARATIONS + night_light() + [
        "// The depot stands still; the devices run every step under the Dynamic task.",
        'Task_New(30, "Static", "",',
        '  Task_New(2, "Building", "Depot", %d, %d, %d, 0, 0, 0, "house", 0.3, 0.3, 0.35));' % (BX, BY, BZ),
        'Task_New(31, "Dynamic", "",',
        door(3, "Study door", HINGE_X, BY + DEPTH, 0.0, "dr_hinge_1", 0.0, 90.0, 1.0, False, 4.0, "", True,
             HINGED_SOUNDS) + ",",
        door(4, "Front door", HINGE_X, FACADE_Y, 0.0, "dr_hinge_1", 0.0, 90.0, 1.0, False, 4.0,
             "Terminal_7.isHacked == 0", True, HINGED_SOUNDS) + ",",
        door(5, "Store door", BX + HALF_WIDTH - 100, BY + DEPTH + METRE, QUARTER, "dr_slide_1", 0.95, 0.0, 1.5, True,
             5.0, "1", False, SLIDING_SOUNDS) + ",",
        # The desk computer takes what a body takes (1.0): three rifle rounds wreck it.
        '  Task_New(7, "Terminal", "Desk computer", %d, %d, %d, 0, 0, %s, "terminal_1", "", 1.0, "", 6.0),'
        % (BX - HALF_WIDTH + 1434 + 100, BY + 6 * METRE // 4 + 2048, BZ, real(-QUARTER)),
        '  Task_New(8, "GenericTBA", "Code pad", %d, %d, %d, 0, 0, %s, "codepad_1", "codepad_d_1", 10.0, FALSE, 3.0,'
        ' "STATUSSCREEN:a_codepad.spr"),' % (BX + HALF_WIDTH, BY + METRE, BZ, real(QUARTER)),
        '  Task_New(9, "Switch", "Light switch", %d, %d, %d, 0, 0, %s, FALSE, "360_15_1", "360_16_1", "360_17_1",'
        ' "360_18_1", "360_19_1", TRUE),' % (BX + HALF_WIDTH - 102, BY + 10 * METRE // 4, BZ + 14 * METRE // 10,
                                              real(QUARTER)),
        explode_object(11, "Crate west", BX - 2253, CRATE_Y) + ",",
        explode_object(12, "Crate east", BX + 2253, CRATE_Y) + ",",
        '  Task_New(0, "HumanPlayer", "Player", %d, %d, %d, 0, "velko_1", 0, "", "000_01_1",' % (PLAYER_X, PLAYER_Y, BZ),
        '    Task_New(-1, "HumanPlayerInput", "Input", "", "")),',
        '  Task_New(20, "AreaActivate", "Start box", %d, %d, %d, 0, 0, 0, 8192, 8192, 8192, "CRITERIA_HUMAN"),'
        % (PLAYER_X, PLAYER_Y, BZ + METRE),
        "  // The night shift comes in five minutes.",
        '  Task_New(21, "MissionTimer", "Night shift", "1", "", 300),',
        '  Task_New(22, "DefineComputerObjective", "Objectives", "",',
        '    "m10_obj_hack", 7, "Terminal_7.isHacked", "LevelFlow_1.isFailed * (Terminal_7.isHacked == 0)",',
        '    "m10_obj_door", 4, "Terminal_7.isHacked * Door_4.isOpen", "LevelFlow_1.isFailed"));',
        "// Complete when the computer is hacked and the front door open; failed, and failed for good, when the",
        "// player dies or the night shift comes (9000 ticks, the timer's five minutes).",
        'Task_New(1, "LevelFlow", "Flow", %d, %d, %d, 22.0, "Terminal_7.isHacked * Door_4.isOpen",' % (BX, BY, BZ + METRE // 4),
        '  "(LevelFlow_1.isFailed + HumanPlayer_0.isDead + (LevelFlow_1.nTick >= 9000)) > 0", 0, 0);',
        "// The score targets of the three ranks: time in seconds, times spotted, loads (never checked), health and",
        "// accuracy in percent.",
        'Task_New(23, "MissionScoreSettings", "Score", 600, 5, 10, 25, 20, 420, 2, 5, 50, 35, 240, 0, 2, 75, 50);',
        "// HQ's briefing over the radio from the fifth tick, and HQ again once the front door is unlocked.",
        'Task_New(24, "StatusMessage", "HQ briefing", %d, %d, %d, "LevelFlow_1.nTick >= 5",' % (BX, BY, BZ + METRE // 4),
        '  "m10_hq_briefing1, m10_hq_briefing2", "STATUSSCREEN:iska.spr", "", 1, 5.0);',
        'Task_New(25, "StatusMessage", "Door unlocked", %d, %d, %d, "Terminal_7.isHacked",' % (BX, BY, BZ + METRE // 4),
        '  "m10_hq_unlocked", "STATUSSCREEN:iska.spr", "", 1, 4.0);',
    ]
    return "\n".join(lines) + "\n"


def compile_script(tool, path):
    snd.run([tool, "compile", path], DATA)
    listing = os.path.join(DATA, os.path.splitext(path)[0] + ".qas")
    if os.path.exists(listing):
        os.remove(listing)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission10_level: no tessavoor-tool at %s" % tool)
    os.makedirs(os.path.join(DATA, MISSION), exist_ok=True)
    with open(os.path.join(DATA, MISSION, "mission.qsc"), "w") as out:
        out.write(mission())
    with open(os.path.join(DATA, MISSION, "objects.qsc"), "w") as out:
        out.write(level())
    work = tempfile.mkdtemp()
    try:
        make_sounds(tool, work)
    finally:
        shutil.rmtree(work)
    for script in ("mission.qsc", "objects.qsc", os.path.join("sounds", "sounds.qsc")):
        compile_script(tool, os.path.join(MISSION, script))
    print("wrote", os.path.join("data", MISSION), "(definition, level, sounds and their images)")


if __name__ == "__main__":
    main()
