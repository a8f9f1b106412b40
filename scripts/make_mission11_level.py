#!/usr/bin/env python3
"""Makes mission 11, the depot under watch: a camera, the alarm it raises,
alarm lights, a generator, a radio and the sounds around them.

  missions/m11/mission.qsc      the definition (id 11, "Level11"): the depot of
                                the building package as its location
                                (levels/building, "building") and the objects
                                package (levels/objects, "objects", made by
                                scripts/make_objects_package.py) as its level
  missions/m11/objects.qsc      the level: the depot (its lobby y 0..4 m, the
                                study behind it, 4 m wide, 3 m high; the
                                building at 100000, 100000, 100000), and in it
                                - the player (level id 0) in the lobby, 1 m
                                  east of its middle and 2 m in, facing the
                                  study (+y);
                                - SCamera_3 on the lobby's west wall 2.6 m up
                                  by the entrance, its head turned at the
                                  player's start and sweeping 20 degrees either
                                  way at 15 degrees a second;
                                - AlarmControl_4, the alarm panel (a desk with
                                  its computer) at the lobby's west wall: its
                                  trigger and its alarm the camera's detection,
                                  so "AlarmControl_4.isAlarm" rises when the
                                  camera has seen the player long enough;
                                - AlarmLight_5 on the lobby's north wall
                                  facing the player, AlarmLight_6 outside
                                  above the entrance facing out, both lit
                                  while the alarm is on;
                                - Generator_7, a diesel set in the study on its
                                  backup timer (no expression, 10 s);
                                - Radio_8 on the study's east side, playing
                                  while the generator runs;
                                - ConditionalSound_9, a siren outside the
                                  entrance while the alarm is on;
                                - EnvironmentSound_10 with the rain;
                                - AmbientArea_12, the night outside before the
                                  depot (20 x 12 m, fading over 10 m, noise
                                  0.5, outside buildings only), and
                                  AmbientArea_13, the machine room's hum in the
                                  study (inside buildings only, noise 1);
                                - AreaActivate_14, the study's west corner by
                                  the diesel set, out of the camera's sight
                                  through the doorway;
                                - the mission's logic: the objective of
                                  reaching that corner, HQ's briefing, the
                                  reason of a failure and the score targets;
                                - the level flow (LevelFlow_1) at 11 pm,
                                  complete once the player stands in that
                                  corner, failed when the alarm is raised or
                                  the player dies;
                                - the depot's lamps at night (GlobalLight_70,
                                  mission 10's)
  the images (.qvm) of the two scripts

The objects' sounds are defined in data/common/sounds (scripts/
make_sample_sounds.py).

Usage: scripts/make_mission11_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root after scripts/make_objects_package.py; the
results are committed.
"""
import argparse
import math
import os
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import campaign_objects  # noqa: E402
import make_mission10_level as m10  # noqa: E402
# The depot as mission 10 has it: lobby y 0..4 m, study 4..8 m, walls at x -2..2
# m of its origin (BX, BY, BZ), 3 m high, the entrance x -0.5..0.5 m.
from make_mission10_level import BX, BY, BZ, DATA, DEPTH, HALF_WIDTH, METRE, QUARTER, ROOT  # noqa: E402

MISSION = os.path.join("missions", "m11")
# The player's start: 1 m east of the lobby's middle, 2 m in, facing +y.
PLAYER = (BX + METRE, BY + 2 * METRE, BZ)
# The camera's bracket on the west wall, 0.3 m from the facade, 2.6 m up.
CAMERA = (BX - HALF_WIDTH + 100, BY + int(0.3 * METRE), BZ + int(2.6 * METRE))


def real(value):
    return repr(float(value))


def facing(source, target):
    """The turn about z (radians) that points +y from source towards target."""
    return math.atan2(-(target[0] - source[0]), target[1] - source[1])


def mission():
    return "\n".join([
        "// Mission 11: the depot under watch, its camera, alarm, lights, generator",
        "// and radio (scripts/make_mission11_level.py).",
        'DefineMission(11, "T", "W", "N", "X",',
        '              "Depot Watch",',
        '              "Get past the lobby camera before it raises the alarm.",',
        '              "Night",',
        '              "missions/m11",',
        '              "levels/building",',
        '              "levels/objects",',
        '              "building",',
        '              "objects",',
        '              "mission11.spr");',
    ]) + "\n"




def declaration(type_name):
    """Mission 10's declaration of a type: its first line and the lines that carry it on."""
    lines = m10.DECLARATIONS
    first = next(k for k, line in enumerate(lines) if line.startswith('Task_DeclareParameters("%s",' % type_name))
    end = first + 1
    while end < len(lines) and lines[end].startswith("  "):
        end += 1
    return lines[first:end]


DECLARATIONS = declaration("Building") + [
    'Task_DeclareParameters("SCamera", "Holder Position", "ObjectPos", "Holder Gamma", "Angle", "Holder Model",',
    '  "String16", "Camera Alpha", "Angle", "Camera Gamma", "Angle", "Camera Model", "String16",',
    '  "Camera Destroyed Model", "String16", "Rotate Gamma Left(d)", "Int16", "Rotate Gamma Right(d)", "Int16",',
    '  "Rotate Gamma Speed (d/s)", "Int16", "Gamma Delay (s)", "Real32", "Viewcone Alpha (d)", "Int16",',
    '  "Viewcone Gamma (d)", "Int16", "Viewcone length (m)", "Real32", "On Expression", "VarString");',
    'Task_DeclareParameters("AlarmControl", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Trigger Expression", "VarString", "Alarm Expression", "VarString");',
    'Task_DeclareParameters("AlarmLight", "Position", "ObjectPos", "Orientation", "Real32x9", "On expression",',
    '  "VarString", "On model", "String16", "Off model", "String16", "Destroyde model", "String16",',
    '  "On sound", "String16", "Explode sound", "String16");',
    'Task_DeclareParameters("Generator", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Destroyed model", "String16", "Run sound", "String16", "Shutdown sound", "String16", "On expression",',
    '  "VarString", "Use backup timer", "bool8", "Seconds until power backup", "Real32");',
    'Task_DeclareParameters("Radio", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Destroyed model", "String16", "Radio sound 0", "String16", "Radio sound 1", "String16",',
    '  "Shutdown sound", "String16", "On expression", "VarString");',
    'Task_DeclareParameters("ConditionalSound", "Condition", "VarString", "SoundDef", "String32", "Position",',
    '  "ObjectPos", "OneShot", "bool8");',
    'Task_DeclareParameters("EnvironmentSound", "Rain on", "bool8", "Ambient rain sound", "String16");',
    'Task_DeclareParameters("AmbientArea", "Position", "ObjectPos", "Size", "Real64x3", "Falloff", "Real64",',
    '  "Min delay", "Real64", "Random wait", "Real64", "SoundDef", "String256", "Inside Buildings", "bool8",',
    '  "Outside Buildings", "bool8", "Fade time", "Real64", "Noise level", "Real32");',
] + declaration("HumanPlayer") + declaration("HumanPlayerInput") + declaration("LevelFlow") + [
    *campaign_objects.lines("AreaActivate"),
    *campaign_objects.lines("DefineComputerObjective"),
    *campaign_objects.lines("StatusMessage"),
    *campaign_objects.lines("MissionScoreSettings"),
]

# The study's west corner by the diesel set: x -2..-0.6 m, y 5.5..7.5 m, 3 m
# high. The camera in the lobby's south-west corner sees into the study only
# through the doorway (x -0.5..0.5 m), east of this corner.
CORNER = (BX - int(1.3 * METRE), BY + int(6.5 * METRE), BZ + int(1.5 * METRE))
CORNER_SIZE = (int(1.4 * METRE), 2 * METRE, 3 * METRE)
# The end of the mission: the player in the corner; its failure: the alarm
# raised (the camera saw the player for three seconds) or the player dead.
COMPLETE = "AreaActivate_14.nActive > 0"
FAILED = "AlarmControl_4.isAlarm != 0 || HumanPlayer_0.isDead != 0"


def logic():
    """The mission's objective, its messages, the score targets and the flow."""
    where = "%d, %d, %d" % PLAYER
    return [
        "// The study's west corner, out of the camera's sight.",
        'Task_New(14, "AreaActivate", "Machine room corner", %d, %d, %d, 0, 0, 0.0, %d, %d, %d,'
        ' "CRITERIA_HUMANPLAYER");' % (CORNER + CORNER_SIZE),
        "// The one objective: reach the corner before the camera has seen you for long.",
        'Task_New(15, "DefineComputerObjective", "Objectives", "",',
        '  "m11_reach_machine_room", 14, "%s", "AlarmControl_4.isAlarm != 0", "", -1, "", "");' % COMPLETE,
        "// HQ's briefing from the fifth tick; the reason of a failure; each once.",
        'Task_New(16, "StatusMessage", "HQ briefing", %s, "LevelFlow_1.nTick >= 5",' % where,
        '  "m11_hq_briefing1, m11_hq_briefing2", "STATUSSCREEN:iska.spr", "", 1, 5.0);',
        'Task_New(17, "StatusMessage", "Alarm raised", %s, "AlarmControl_4.isAlarm != 0",' % where,
        '  "m11_failed_alarm", "STATUSSCREEN:note.spr", "", 1, 6.0);',
        "// The score targets of the three ranks: time in seconds, times spotted,",
        "// loads, health and accuracy in percent.",
        'Task_New(18, "MissionScoreSettings", "Score",',
        '  120, 2, 10, 25, 0,',
        '  60, 1, 5, 50, 0,',
        '  20, 0, 2, 75, 0);',
        'Task_New(1, "LevelFlow", "Flow", %d, %d, %d, 23.0, "%s", "%s", 0, 0);' % (BX, BY, BZ + METRE // 4, COMPLETE,
                                                                               FAILED),
    ]

# The lights: on the lobby's north wall (the study's wall) 2.4 m up facing the
# lobby (-y), and outside on the facade above the entrance facing out (-y).
LIGHTS = [(5, "Lobby light", (BX - METRE, BY + DEPTH - 150, BZ + int(2.4 * METRE))),
          (6, "Entrance light", (BX + METRE, BY - 300, BZ + int(2.4 * METRE)))]
# A placement turned half a turn about z: its front (+y) towards -y.
HALF_TURN = "0, 0, 3.1415927"


def level():
    gamma = facing(CAMERA, PLAYER)
    lines = [
        "// Mission 11's level: the depot's camera, alarm, lights, generator, radio and",
        "// sounds, the player in the camera's view. Made by scripts/make_mission11_level.py.",
    ] + DECLARATIONS + m10.night_light() + [
        "// The depot stands still; the devices run every step under the Dynamic task.",
        'Task_New(30, "Static", "",',
        '  Task_New(2, "Building", "Depot", %d, %d, %d, 0, 0, 0, "house", 0.3, 0.3, 0.35));' % (BX, BY, BZ),
        'Task_New(31, "Dynamic", "",',
        '  Task_New(3, "SCamera", "Lobby camera", %d, %d, %d, %s, "335_01_1", 0.0, 0.0, "335_02_1", "335_03_1",'
        ' 20, 20, 15, 1.0, 90, 90, 10.0, "1"),' % (CAMERA + (real(round(gamma, 6)),)),
        '  Task_New(4, "AlarmControl", "Alarm panel", %d, %d, %d, 0, 0, %s, "terminal_1", "SCamera_3.isDetection",'
        ' "SCamera_3.isDetection"),' % (BX - HALF_WIDTH + 1434 + 100, BY + 3 * METRE, BZ, real(-QUARTER)),
    ]
    for level_id, name, (x, y, z) in LIGHTS:
        lines.append('  Task_New(%d, "AlarmLight", "%s", %d, %d, %d, %s, "AlarmControl_4.isAlarm", "alarml_on_1",'
                     ' "alarml_off_1", "alarml_d_1", "alarm_siren", "glass_break"),' % (level_id, name, x, y, z,
                                                                                         HALF_TURN))
    lines += [
        '  Task_New(7, "Generator", "Diesel set", %d, %d, %d, 0, 0, 0, "gen_1", "gen_d_1", "gen_run", "gen_shutdown",'
        ' "", TRUE, 10.0),' % (BX - METRE, BY + DEPTH + 3 * METRE, BZ),
        '  Task_New(8, "Radio", "Table radio", %d, %d, %d, 0, 0, %s, "radio_1", "radio_d_1", "radio_news",'
        ' "radio_tune", "radio_off", "Generator_7.isOn"),' % (BX + HALF_WIDTH - 600, BY + DEPTH + 2 * METRE, BZ,
                                                              real(QUARTER)),
        '  Task_New(9, "ConditionalSound", "Siren", "AlarmControl_4.isAlarm", "alarm_siren", %d, %d, %d, FALSE),'
        % (BX, BY - 2 * METRE, BZ + 3 * METRE),
        '  Task_New(10, "EnvironmentSound", "Rain", TRUE, "rain_2"),',
        '  Task_New(12, "AmbientArea", "Night outside", %d, %d, %d, 10.0, 6.0, 4.0, 10.0, 0.0, 0.0, "amb_night",'
        ' FALSE, TRUE, 1.0, 0.5),' % (BX, BY - 7 * METRE, BZ),
        '  Task_New(13, "AmbientArea", "Machine room", %d, %d, %d, 2.0, 2.0, 1.5, 1.0, 0.0, 0.0, "amb_machines",'
        ' TRUE, FALSE, 1.0, 1.0),' % (BX, BY + DEPTH + 2 * METRE, BZ + int(1.5 * METRE)),
        '  Task_New(0, "HumanPlayer", "Player", %d, %d, %d, 0, "velko_1", 0, "", "000_01_1",' % PLAYER,
        '    Task_New(-1, "HumanPlayerInput", "Input", "", "")));',
    ] + logic()
    return "\n".join(lines) + "\n"


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission11_level: no tessavoor-tool at %s" % tool)
    os.makedirs(os.path.join(DATA, MISSION), exist_ok=True)
    with open(os.path.join(DATA, MISSION, "mission.qsc"), "w") as out:
        out.write(mission())
    with open(os.path.join(DATA, MISSION, "objects.qsc"), "w") as out:
        out.write(level())
    for script in ("mission.qsc", "objects.qsc"):
        m10.compile_script(tool, os.path.join(MISSION, script))
    print("wrote", os.path.join("data", MISSION), "(definition, level and their images)")


if __name__ == "__main__":
    main()
