#!/usr/bin/env python3
"""Makes mission 6's level, its navigation graph, its squads' scripts and its
soldiers' AI scripts.

  missions/m06/graphs/graph6.txt    the graph description: a grid of 6 x 5
                                    nodes 4 m apart on the floor at z 0 from
                                    (65536, 65536), cut by the wall at x 106496
                                    that only the door node 30 passes, and the
                                    stair node 31 to the landing node 32
  missions/m06/graphs/graph6.dat    `tessavoor-tool makegraph` of it (the
                                    AIGraph with level id 6)
  missions/m06/graphs/graphcover6.dat  the cover data `tessavoor-tool world
                                    --cover 6,1` computes on the level
  missions/m06/objects.qsc          the level: the glass hall of six 10 x 10 m
                                    slabs, the 3 m glass wall with its 1 m
                                    doorway at the door node, a row of six 1 m
                                    crates; the squad 40 ("Hall squad") of
                                    three riflemen west of the wall (soldiers
                                    30, 31, 32, brains 17, 18, 19), the squad
                                    41 ("Gate squad") of three riflemen east
                                    of it (soldiers 33, 34, 35, brains 20, 21,
                                    22), all of team 1; the alarm terminal 60
                                    (triggered while a soldier uses it, its
                                    alarm raised for good once triggered) with
                                    its trigger 61 (on with the terminal's
                                    alarm), both under the Dynamic task, and
                                    the machine-gun emplacement 62 (a gun a
                                    soldier mans) east of the wall, looking
                                    west at the doorway; the player (level id 0, team 0, a
                                    rifle) on a slab that joins the hall's east
                                    edge, 24 m east of the wall; the area beyond
                                    the doorway (63), the objectives (64), HQ's
                                    briefing and the two failure messages
                                    (65-67), the score targets (68); and the
                                    level flow 2 at 11 pm: complete beyond the
                                    doorway, failed when the player dies or the
                                    alarm is raised
  missions/m06/AI/Squad_40.qsc, Squad_41.qsc  the squads' scripts
  missions/m06/AI/17.qsc .. 22.qsc  the soldiers' AI scripts: each hands what
                                    it perceives to its squad

Usage: scripts/make_mission6_level.py [--tool build/bin/tessavoor-tool]
Run from the repository root; the files are committed with their .qvm images
(`tessavoor-tool compile`, which the script runs too).
"""
import argparse
import os
import subprocess
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
import campaign_objects  # noqa: E402
import make_graph_sample  # noqa: E402
import make_mission5_level  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
DATA = os.path.join(ROOT, "data")
MISSION = os.path.join("missions", "m06")
GRAPHS = os.path.join(MISSION, "graphs")
METRE = 4096
# The hall, its doorway and the rifle are mission 5's.
WALL_X, DOOR_Y = make_mission5_level.WALL_X, make_mission5_level.DOOR_Y
RIFLE = make_mission5_level.RIFLE
# The player comes in from the east: his slab joins the hall's east edge
# (x 45 m), and he starts on it 24 m east of the wall, level with the
# doorway, facing west, behind the gate squad's backs and out of its view.
PLAYER_X = WALL_X + 24 * METRE
GRAPH_ID = 6
ALARM_CONTROL, ALARM_TRIGGER, GUN = 60, 61, 62
FLOW = 2
# The doorway's far side: 2 m deep west of the wall, 2 m across, 3 m high.
DOORWAY_AREA, OBJECTIVES, BRIEFING, FAIL_ALARM, FAIL_KILLED, SCORE = 63, 64, 65, 66, 67, 68
# Squad 40: three riflemen south-west of the crates, the leader in front
# facing the doorway. Squad 41: three riflemen beyond the wall guarding the
# alarm terminal and the emplacement. (soldier id, brain id, name, x, y, heading)
SQUADS = [
    (40, "Hall squad", [(30, 17, "Hall leader", 73728, 77824, -1.0348),
                        (31, 18, "Hall rifleman 1", 86016, 69632, -0.7854),
                        (32, 19, "Hall rifleman 2", 94208, 73728, -1.5708)]),
    (41, "Gate squad", [(33, 20, "Gate leader", 131072, 98304, 3.1415927),
                        (34, 21, "Gate rifleman 1", 135168, 106496, 3.1415927),
                        (35, 22, "Gate rifleman 2", 147456, 90112, 2.3562)]),
]


def graph():
    # The grid of mission 5's graph, described for mission 6.
    return make_graph_sample.description("Mission 6's", "scripts/make_mission6_level.py")


DECLARATIONS = [
    'Task_DeclareParameters("EditRigidObj", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "RenderGroup", "Int32", "Protect from shadows", "bool8", "Excluded from clipping against portals", "bool8");',
    'Task_DeclareParameters("AlarmControl", "Position", "ObjectPos", "Orientation", "Real32x9", "Model", "String16",',
    '  "Hack Time (s)", "Real32", "Activate Sound", "String32", "Trigger Expression", "VarString", "Alarm Expression",',
    '  "VarString");',
    'Task_DeclareParameters("AIGraph", "Graph position", "ObjectPos", "Relative", "bool8", "Graphdata", "Graph");',
    'Task_DeclareParameters("StationaryGun", "Position", "ObjectPos", "Orientation", "Real32x9", "Holder model", "String32",',
    '  "Weapon ID", "String32", "Max up angle", "Degrees", "Max down angle", "Degrees", "Max sideways angle", "Degrees",',
    '  "Ammo", "Int32");',
    'Task_DeclareParameters("AISquad", "Formation Distance", "Real32", "SquadType", "EnumInt32", "AlarmTriggerID", "Int32",',
    '  "AlarmControlID", "Int32", "StationaryGunID", "Int32", "Max Run Distance Alarm/Gun (m)", "Real32",',
    '  "TargetTimeout (sec)", "Int32", "TenseTimeout (sec)", "Int32");',
    'Task_DeclareParameters("HumanSoldier", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
    '  "Weapon", "VarString", "Bone Heirachy", "Int32", "Stand Animation", "Int32");',
    'Task_DeclareParameters("HumanAI", "AI Type", "String32", "Anim Type", "String32", "Graph ID", "Int32");',
    'Task_DeclareParameters("HumanPlayer", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16", "Team", "Int32",',
    '  "Weapon", "VarString", "1st Person Model", "String16");',
    'Task_DeclareParameters("HumanPlayerInput", "Mapcomputer on expression", "VarString", "Mapcomputer unavailable expression",',
    '  "VarString");',
    'Task_DeclareParameters("LevelFlow", "Position", "ObjectPos", "Orientation", "Real32x9", "Start time", "Real32",',
    '  "Complete", "VarString", "Failed", "VarString", "Interface timer enabled", "bool8", "Max level play time", "Real32");',
    *campaign_objects.lines("AreaActivate"),
    *campaign_objects.lines("DefineComputerObjective", objectives=3),
    *campaign_objects.lines("StatusMessage"),
    *campaign_objects.lines("MissionScoreSettings"),
    'Task_DeclareParameters("GlobalLight", "Radiosity intensity ", "Real32");',
    'Task_DeclareParameters("GlobalLightKeyframe", "Time", "Real32", "Ambient color terrain", "RGB",',
    '  "Fog color terrain", "RGB", "Fog density terrain", "Real32", "Ambient color object category 1", "RGB",',
    '  "Sky color", "RGB");',
]


def level():
    # Mission 5's hall (floor, glass wall, crates) and the player's slab far east.
    rigid = make_mission5_level.hall()
    rigid.append(("Player floor", PLAYER_X, DOOR_Y, -METRE // 4, 0.0, "slab"))
    lines = [
        "// Mission 6: the glass hall of mission 5 held by two squads: three riflemen",
        "// at the crates west of the glass wall and three beyond it guarding the",
        "// alarm terminal and a machine-gun emplacement that covers the doorway.",
        "// Made by scripts/make_mission6_level.py.",
    ] + DECLARATIONS + make_mission5_level.lights(10) + [
        'Task_New(1, "Static", "",',
    ]
    items = make_mission5_level.rigid_items(rigid)
    items.append('  Task_New(%d, "AIGraph", "Navigation graph", 0, 0, 0, FALSE, 33, 100, 48)' % GRAPH_ID)
    lines.append(",\n".join(items) + ");")
    # The emplacement 12 m east of the doorway looking west through it (its
    # forward axis turned a quarter turn to -x): a general-purpose machine gun
    # on a tripod that a soldier mans, 20 degrees up, 15 down, 60 to either
    # side, 250 rounds.
    lines.append('Task_New(%d, "StationaryGun", "Doorway emplacement", %d, %d, 0, 0, 0, 1.5707963, "700_01_1",'
                 ' "WEAPON_ID_GPMG", 20, -15, 60, 250);' % (GUN, WALL_X + 12 * METRE, DOOR_Y))
    brain = '      Task_New(%d, "HumanAI", "", "HUMANAI_TYPE_C1_NORMAL_SOLDIER", "HUMANAI_ANIMTYPE_SOLDIER_RIFLE", %d)'
    dynamic = ['  Task_New(0, "HumanPlayer", "Player", %d, %d, 0, 1.5707964, "velko_1", 0, "%s",' % (PLAYER_X, DOOR_Y, RIFLE)
               + '\n    "000_01_1", Task_New(-1, "HumanPlayerInput", "Input", "", ""))']
    # The alarm terminal 3 m east of the wall's north section, its trigger
    # beside it, both running every step under the Dynamic task; a terminal
    # takes 6 s to hack. The soldier the gate squad sends to the terminal
    # sets it in use: that triggers it, and once triggered its alarm stays
    # raised. The trigger, which the squad asks whether the alarm is on,
    # follows the terminal.
    terminal = "AlarmControl_%d" % ALARM_CONTROL
    dynamic.append('  Task_New(%d, "AlarmControl", "Alarm terminal", %d, %d, 0, 0, 0, 3.1415927, "terminal", 6, "typeloop",'
                   ' "%s.isInUse", "%s.nTriggerLastTick >= 0")'
                   % (ALARM_CONTROL, WALL_X + 3 * METRE, DOOR_Y + 8 * METRE, terminal, terminal))
    dynamic.append('  Task_New(%d, "AlarmControl", "Alarm trigger", %d, %d, 0, 0, 0, 3.1415927, "terminal", 6, "typeloop",'
                   ' "%s.isTrigger", "%s.isAlarm")'
                   % (ALARM_TRIGGER, WALL_X + 3 * METRE, DOOR_Y + 10 * METRE, terminal, terminal))
    # Squad parameters: formation distance 2 m, type, alarm trigger, alarm
    # control, gun, 30 m run to the alarm or gun, targets kept 5 s, tense 60 s.
    # Squad types: 1 offensive, 0 defensive.
    squad_params = {40: (1, -1, -1, -1), 41: (0, ALARM_TRIGGER, ALARM_CONTROL, GUN)}
    for squad, name, members in SQUADS:
        kind, trigger, control, gun = squad_params[squad]
        soldiers = []
        for soldier, brain_id, soldier_name, x, y, heading in members:
            soldiers.append('    Task_New(%d, "HumanSoldier", "%s", %d, %d, 0, %s, "rsg_1", 1, "%s", 1, -1,\n'
                            % (soldier, soldier_name, x, y, repr(heading), RIFLE) + brain % (brain_id, GRAPH_ID) + ")")
        dynamic.append('  Task_New(%d, "AISquad", "%s", 2.0, %d, %d, %d, %d, 30.0, 5, 60,\n' % (squad, name, kind, trigger,
                                                                                        control, gun)
                       + ",\n".join(soldiers) + ")")
    lines.append('Task_New(7, "Dynamic", "",\n' + ",\n".join(dynamic) + ");")
    lines += objectives()
    # The level's flow, after the player: it starts the level (seeding its
    # random state, the camera that follows the player) at 11 pm. The mission
    # is complete once the player stands beyond the doorway; it fails when he
    # dies or the gate squad's alarm is raised (a failure in the same step
    # wins).
    lines.append('Task_New(%d, "LevelFlow", "Flow", %d, %d, 4096, 0, 0, 0, 23.0, "%s", "%s", FALSE, 0);'
                 % (FLOW, PLAYER_X, DOOR_Y, COMPLETE, FAILED))
    return "\n".join(lines) + "\n"


AREA = "AreaActivate_%d.nActive > 0" % DOORWAY_AREA
ALARM = "AlarmControl_%d.isAlarm != 0" % ALARM_CONTROL
KILLED = "HumanPlayer_0.isDead != 0"
COMPLETE = AREA
FAILED = "%s || %s" % (KILLED, ALARM)


def objectives():
    # What the player is told and what he must do: the area beyond the
    # doorway, the three objectives (through the doorway; no alarm; alive), HQ's
    # briefing at the start, the reason when the mission fails, and the score
    # targets of the three ranks.
    area_x = WALL_X - METRE - METRE // 4
    return [
        "// The far side of the doorway: 2 m deep, 2 m across, 3 m high, west of the wall.",
        'Task_New(%d, "AreaActivate", "Beyond the doorway", %d, %d, %d, 0, 0, 0.0, %d, %d, %d, "CRITERIA_HUMANPLAYER");'
        % (DOORWAY_AREA, area_x, DOOR_Y, 3 * METRE // 2, 2 * METRE, 2 * METRE, 3 * METRE),
        "// Mission 6's objectives: get through the doorway, before the alarm, alive; the last two",
        "// fail with the mission and say why.",
        'Task_New(%d, "DefineComputerObjective", "Objectives", "",' % OBJECTIVES,
        '  "m06_through_doorway", %d, "%s", "",' % (DOORWAY_AREA, AREA),
        '  "m06_no_alarm", %d, "%s", "%s",' % (ALARM_CONTROL, AREA, ALARM),
        '  "m06_stay_alive", 0, "%s", "%s");' % (AREA, KILLED),
        "// HQ's briefing from the fifth tick, and the reason of a failure, each once.",
        'Task_New(%d, "StatusMessage", "HQ briefing", %d, %d, 0, "LevelFlow_%d.nTick >= 5",'
        % (BRIEFING, PLAYER_X, DOOR_Y, FLOW),
        '  "m06_hq_briefing1, m06_hq_briefing2", "STATUSSCREEN:iska.spr", "", 1, 6.0);',
        'Task_New(%d, "StatusMessage", "Alarm raised", %d, %d, 0, "%s",' % (FAIL_ALARM, PLAYER_X, DOOR_Y, ALARM),
        '  "m06_failed_alarm", "STATUSSCREEN:note.spr", "", 1, 10.0);',
        'Task_New(%d, "StatusMessage", "Player killed", %d, %d, 0, "%s",' % (FAIL_KILLED, PLAYER_X, DOOR_Y, KILLED),
        '  "m06_failed_killed", "STATUSSCREEN:note.spr", "", 1, 10.0);',
        "// The score targets of the three ranks: time in seconds, times spotted,",
        "// loads, health and accuracy in percent.",
        'Task_New(%d, "MissionScoreSettings", "Score",' % SCORE,
        "  300, 5, 10, 25, 10,",
        "  120, 2, 5, 50, 20,",
        "  60, 1, 2, 75, 30);",
    ]


MEMBER_SCRIPT = """// The AI script of %(name)s's brain (level id %(brain)d), a member of the
// squad %(squad)d. What it perceives of the enemy, shots, sights and hits it
// hands to its squad, whose script decides for all three; its own answers
// to those and to everything else come from the shared default handler.
if (AIFunction_GetCurrentEventType() == AIEVENT_CREATE) {
    AIFunction_SetEventPriority(AIEVENT_DEAD);
    AIFunction_SetEventPriority(AIEVENT_TAKINGDAMAGE);
    AIFunction_SetEventPriority(AIEVENT_GRENADELAND);
    AIFunction_SetEventPriority(AIEVENT_ENEMYDETECTION);
    AIFunction_SetEventPriority(AIEVENT_GUNSHOT);
    AIFunction_SetEventPriority(AIEVENT_SEENSOMETHING);
    AIFunction_SetEventPriority(AIEVENT_REACTTOSUSPICION);
    AIFunction_SetEventPriority(AIEVENT_SQUADCOMBATIDLE);
    AIFunction_SetEventPriority(AIEVENT_IDLE);
} else if (AIFunction_GetCurrentEventType() == AIEVENT_GUNSHOT
           || AIFunction_GetCurrentEventType() == AIEVENT_SEENSOMETHING) {
    AIFunction_PassEventOnToSquad();
} else if (AIFunction_GetCurrentEventType() == AIEVENT_ENEMYDETECTION
           || AIFunction_GetCurrentEventType() == AIEVENT_TAKINGDAMAGE
           || AIFunction_GetCurrentEventType() == AIEVENT_GRENADELAND) {
    AIFunction_PassEventOnToSquad();
    AIFunction_DefaultHandler();
} else {
    AIFunction_DefaultHandler();
}
"""

SQUAD_40 = """// The script of the hall squad (level id 40): three riflemen at the crates
// west of the glass wall. A shot sends the one who heard it to look while
// the others watch; the enemy seen holds the squad in place around him;
// losing him sends the squad searching. The rest the default squad script
// decides.
if (AISquad_GetEvent() == AIEVENT_GUNSHOT) {
    if (AISquad_GetState() == AISquadState_Idle) {
        AISquad_SwitchState(AISquadState_Inquire, AIVoice_GunShotHeard);
    }
} else if (AISquad_GetEvent() == AIEVENT_ENEMYDETECTION) {
    if (AISquad_GetState() != AISquadState_HoldArea) {
        AISquad_SwitchState(AISquadState_HoldArea, AIVoice_EnemySpotted);
    }
} else if (AISquad_GetEvent() == AIEVENT_LOSTSIGHTOFENEMY) {
    AISquad_SwitchState(AISquadState_SearchArea, AIVoice_SearchArea);
} else if (AISquad_GetEvent() == AIEVENT_INQUIRETIMEOUT) {
    AISquad_SwitchState(AISquadState_Idle, AIVoice_FalseAlarm);
} else {
    AISquad_DefaultHandler();
}
"""

SQUAD_41 = """// The script of the gate squad (level id 41): three riflemen beyond the
// glass wall with the alarm terminal and the doorway emplacement. The enemy
// seen: one runs to raise the alarm, one mans the gun and the squad holds;
// a shot or a glimpse has the ones who noticed it look that way. The rest
// the default squad script decides.
if (AISquad_GetEvent() == AIEVENT_ENEMYDETECTION) {
    AISquad_TriggerAlarm();
    AISquad_ManStationaryGun();
    if (AISquad_GetState() != AISquadState_HoldArea) {
        AISquad_SwitchState(AISquadState_HoldArea, AIVoice_EnemyDetected);
    }
} else if (AISquad_GetEvent() == AIEVENT_GUNSHOT) {
    if (AISquad_GetState() == AISquadState_Idle) {
        AISquad_ReceiverLookInApproxEventDirection();
        AISquad_PlaySoundAtReceiversPos(AIVoice_GunShotHeard);
    }
} else if (AISquad_GetEvent() == AIEVENT_SEENSOMETHING) {
    AISquad_ReceiverLookAtEvent();
} else {
    AISquad_DefaultHandler();
}
"""


def write(path, text):
    with open(os.path.join(DATA, path), "w") as out:
        out.write(text)
    return path


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", default=os.path.join(ROOT, "build", "bin", "tessavoor-tool"))
    options = parser.parse_args()
    tool = os.path.abspath(options.tool)
    if not os.path.exists(tool):
        sys.exit("make_mission6_level: no tessavoor-tool at %s" % tool)
    os.makedirs(os.path.join(DATA, GRAPHS), exist_ok=True)
    os.makedirs(os.path.join(DATA, MISSION, "AI"), exist_ok=True)
    scripts = [write(os.path.join(MISSION, "AI", "Squad_40.qsc"), SQUAD_40),
               write(os.path.join(MISSION, "AI", "Squad_41.qsc"), SQUAD_41)]
    for squad, _, members in SQUADS:
        for _, brain, name, _, _, _ in members:
            scripts.append(write(os.path.join(MISSION, "AI", "%d.qsc" % brain),
                                 MEMBER_SCRIPT % {"name": name.lower(), "brain": brain, "squad": squad}))
    write(os.path.join(GRAPHS, "graph6.txt"), graph())
    subprocess.run([tool, "makegraph", os.path.join(GRAPHS, "graph6.txt"), os.path.join(GRAPHS, "graph6.dat")],
                   cwd=DATA, check=True)
    write(os.path.join(MISSION, "objects.qsc"), level())
    subprocess.run([tool, "world", os.path.join(MISSION, "objects.qsc"), "--mission", MISSION, "--common",
                    "--package", "world", "--cover", "%d,1" % GRAPH_ID], cwd=DATA, check=True)
    for path in [os.path.join(MISSION, "mission.qsc"), os.path.join(MISSION, "objects.qsc")] + scripts:
        subprocess.run([tool, "compile", path], cwd=DATA, check=True, stdout=subprocess.DEVNULL)
        os.remove(os.path.join(DATA, os.path.splitext(path)[0] + ".qas"))  # only the image is kept
    print("wrote", os.path.join("data", MISSION))


if __name__ == "__main__":
    main()
