#!/usr/bin/env python3
"""Makes the seed corpora of the fuzz entries in fuzz/corpus/<entry>/ and the
dictionaries of the text formats in fuzz/<entry>.dict.

Archives, compiled images, assembler text and object and state files come
from tessavoor-tool (built by `make build`, `make fuzz` or given with --tool);
texts are written here. Each seed is a small valid input of its entry's
format, shaped as the entry reads it (an entry that supplies a magic itself
gets the bytes after it, one that reads a mode byte first gets it).

    python3 scripts/make_fuzz_corpus.py [--tool PATH] [--out DIR]
"""
import argparse
import hashlib
import math
import os
import re
import shutil
import struct
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

SCRIPTS = {
    "assign": "x = y + 1;\n",
    "branches": "if (x > 2) { x = x - 1; } else { x = 3 * x; }\n",
    "loops": "while (x < 10) { x = x + 1; t = \"ab\"; }\n",
    "expr": "x = (1 + 2) * 3 / 4 - 6; x = ~x ^ 7 | 8 & 9; x = x << 2 >> 1; x = !x && x || 1.5 > 2;\n",
    "ternary": "x = x ? 1 : 2; x = x, 3; x = x == 1 != 0 <= 2 >= 3;\n",
    "strings": "t = \"a\\tb\\\"c\\\\\"; x = f(1, \"two\", 3.5);\n",
}

OBJECT_FILES = {
    "water": (
        'Task_DeclareParameters("Water", "Position", "ObjectPos", "Size", "Real32", "Texture", "String256",\n'
        '  "Envmap", "String256", "Diffuse Color", "RGB", "Cubemap", "bool8", "Plain env. map file", "String16",\n'
        '  "Camera orientation", "Real32x9", "Rebuild env. map", "PushButton", "Resource list", "String16",\n'
        '  "Environmental map index", "VarString");\n'
        'Task_DeclareParameters("WaterLayer", "Frequency", "Real32", "Amplitude", "Real32", "Speed", "Real32",\n'
        '  "Angle", "Real32");\n'
        'Task_New(1, "Water", "Pond", 0, 0, -4096, 30, "a\\\\water.tex", "File not found", 0.1, 0.2, 0.3, 1, "plain",\n'
        '  1, 0, 0, 0, 1, 0, 0, 0, 1, 0, "7 12", "1 + 1",\n'
        '  Task_New(2, "WaterLayer", "Swell", 20, 0.1, 1, 30),\n'
        '  Task_New(3, "WaterLayer", "Flat", 0, 1, 2, -45));\n'
    ),
    # Fences and mine fields: expressions that hold, do not or do not compile, a gamma that is no
    # number, a hum area written under its fence, and values outside the declared ranges.
    "fences_minefields": (
        'Task_DeclareParameters("Fence", "Position", "ObjectPos", "Gamma", "Angle", "Model", "String16",\n'
        '  "Climbable", "bool8", "Electric Expression", "VarString");\n'
        'Task_DeclareParameters("AmbientArea", "SoundDef", "VarString");\n'
        'Task_DeclareParameters("MineField", "Position", "ObjectPos", "Explode", "VarString",\n'
        '  "Explosion radius (meter)", "Real32", "Explosion delay (seconds)", "Real32",\n'
        '  "Explode close to task ID", "Int32",\n'
        '  "Explosion delay between explosions (seconds) -1: explode once", "Real32",\n'
        '  "Snap explosion to ground", "bool8");\n'
        'Task_New(1, "Fence", "Live", 0, 4096, 0, 1.5707964, "elfence_1", TRUE, "1",\n'
        '  Task_New(2, "AmbientArea", "Hum", "elfence_loop"));\n'
        'Task_New(3, "Fence", "Broken", 0, 0, 0, nan, "no such model", FALSE, "(");\n'
        'Task_New(4, "MineField", "Barrage", 0, 0, 0, "1", 3, 0, 0, 5, TRUE);\n'
        'Task_New(5, "MineField", "Once", 0, 0, 0, "1 +", 1e39, -5, 99999, -1, FALSE);\n'
    ),
    "fuzzobj": (
        'Task_New(1, "FuzzObj", "",\n'
        '  Task_New(2, "FuzzObj", ""));\n'
        'Task_DeclareParameters(1, Position(1.5, -2, 3e4), Name("first"), Count(7), Flag(1),\n'
        '  Small("short"), Path("a/b.qsc"), Scale(0.5), Quat(0, 0, 0, 1),\n'
        '  Matrix(1, 0, 0, 0, 1, 0, 0, 0, 1), Orientation(1, 0, 0, 0, 1, 0, 0, 0, 1));\n'
    ),
    "sky": (
        'Task_DeclareParameters("GlobalLightKeyframe", "Time", "Real32", "Ambient color terrain", "RGB",\n'
        '  "Link setting object category 2", "Int32", "Link All Sliders", "PushButton");\n'
        'Task_DeclareParameters("DirlightKeyframe", "Time", "Real32", "Beta", "Angle", "Gamma", "Angle");\n'
        'Task_DeclareParameters("Dirlight", "Sun/Moon Texture", "String32");\n'
        'Task_DeclareParameters("FlatSky", "Fog Color", "RGB", "SkyDome Snap Colours", "bool8");\n'
        'Task_DeclareParameters("FlatSkyLayer", "Texture File Name", "String256", "X Speed", "Real32");\n'
        'Task_DeclareParameters("FlatSkyKeyframe", "Time", "Real32");\n'
        'Task_New(1, "GlobalLight", "",\n'
        '  Task_New(2, "GlobalLightKeyframe", "", 0, 0.5, 0.5, 0.5, 0, 1),\n'
        '  Task_New(3, "GlobalLightKeyframe", "", 10, 1, 1, 1, -1, 0));\n'
        'Task_New(4, "Dirlight", "", "../sun.tex",\n'
        '  Task_New(5, "DirlightKeyframe", "", 0, 0, 0),\n'
        '  Task_New(6, "DirlightKeyframe", "", 12, 0, 3.14159265));\n'
        'Task_New(7, "FlatSky", "", 1.01, -2, 0.5, 1,\n'
        '  Task_New(8, "FlatSkyLayer", "", "a/b\\\\File not found.tex", 0.3),\n'
        '  Task_New(9, "FlatSkyKeyframe", "", 3));\n'
    ),
}

STATE_RECORDS = {
    "record": 'DefineTaskState(7, Count(3), Bytes(1, 2, 3, 4, 5, 6, 7), Pair(A(1.5), B(-2)), '
              'List(FuzzElems(Value(4), Text("x"))), Ref(8), Name("seven"));\n',
    "two": 'DefineTaskState(7, Count(1));\nDefineTaskState(8, Name("eight"), Ref(7));\n',
}

# Save-slot headers: valid, too old, too few numbers, no stop point, records after it.
SAVE_SLOTS = {
    "valid": "SaveGameInfo(63, 3, 3000);\r\nBreakScript();\r\n",
    "old": "SaveGameInfo(62, 3, 3000);\r\nBreakScript();\r\n",
    "short": "SaveGameInfo(63, 3);\r\nBreakScript();\r\n",
    "nobreak": "SaveGameInfo(63, 3, 3000);\r\nDefineTaskState(1, \"LevelFlow\", 0, 1, 100);\r\n",
    "records": "SaveGameInfo(63, 1, 0);\r\nBreakScript();\r\nDefineTaskState(0, \"HumanPlayer\", 1, "
               "\"WeaponHandler\", 0, -1, 0, 0);\r\n",
}

# Statements the tree interpreter takes but the compiler does not.
INTERPRETED = {
    "for": "for (x = 0; x < 3; x = x + 1) { t = \"ab\"; }\n",
    "do": "do { x = x - 1; } while (x > 0);\n",
    "modulo": "x = 7 % 5 - -6;\n",
}

CONSOLE_LINES = ["ls\n", "eval 1 + 2\n", "set x 5\n", "watch x\n", "unwatch x\n", "inspect x\n",
                 "eval \"quoted text\" ; ls\n", "quit\n"]

SOUND_SCRIPTS = {
    "nested": 'DefineGroup("g", DefineSound("a", "b", 1, 2, 3, 0.5, 0, 10, 0, 1, 2, -1, TRUE), '
              'DefineGroup("h"));\r\n'
              'DefineTriggerOnce("t", "x", 0, 0, 0, 1, 0, 1, -1, 0, -1, -1, -1, TRUE, FALSE);\r\n',
    "graph": 'DefineGraph("e", "hum", 0, 0, 0, 1, 0, 1, 0, -1, -1, -1, '
             '0, 0.1, 0.2, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2);\r\n',
    "bad": 'DefineSound("few", "x", 0);\r\nDefineGroup();\r\nDefineSound("' + "n" * 40 + '", "x", 0, 0, 0, 1, 0, 5, '
           '-1, -1, -1, -1, FALSE);\r\n',
}

COMMAND_LINES = ["-window -width 640 -height 480", "-savegame slot1.sav", "-BreakOnAllocID:12 -nosound",
                 "\"-path with spaces\" -x=1"]

LEVEL_EXPRESSIONS = ["T_12.isRun", "T_12.isRun + 1", "(T_12.isRun > 1) && !T_12.isRun", "3 * 4 - 2 / 1",
                     "T_5.isRun ? 1 : 2"]

PARAM_ARGS = ["1", "1.5, -2, 3", "\"text\"", "AMMO_ID_A", "0x10, 2, 3, 4, 5, 6, 7, 8, 9", "TRUE", "1e30, -0.0",
              "2, 32, 10, 0, 0.5", "3, 0, 1E999, 32, 2, 33, -1"]

PATTERNS = [b"a*b\0aaab", b"[a-z]+\0hello world", b"^(ab|cd)$\0cd", b"x?y.z\0xyyz", b"*.qsc\0level/objects.qsc"]

IAC, SB, SE, WILL, WONT, DO, DONT = 255, 250, 240, 251, 252, 253, 254
TELNET = [
    bytes([8]) + b"ls\r\neval 1 + 2\r\n",
    bytes([1]) + bytes([IAC, DO, 1, IAC, WILL, 3]) + b"set x 5\r\n",
    bytes([3]) + bytes([IAC, SB, 24, 0]) + b"xterm" + bytes([IAC, SE]) + b"quit\r\n",
    bytes([64]) + b"evl\x08\x08al x\r\n" + bytes([IAC, IAC]) + b"\n",
]

# Dictionaries of the text formats: fuzz/<entry>.dict.
SCRIPT_WORDS = ["if", "else", "while", "do", "for", "{", "}", "(", ")", ";", ",", "=", "==", "!=", "<=", ">=", "<<",
                ">>", "&&", "||", "!", "~", "^", "|", "&", "?", ":", "+", "-", "*", "/", "%", "\"", "\\\"", "\\t",
                "\\\\", "1.5", "0x10", "1e30"]
NATIVES = ["App_IsClient", "BreakScript", "DefineTaskState", "FALSE", "TRUE", "ON", "OFF", "FLOW_EVENT_GAME",
           "FLOW_EVENT_INTRO", "FLOW_EVENT_MAINMENU", "FLOW_EVENT_QUIT", "FLOW_EVENT_RESTART_GAME",
           "Flow_IsPlayCredits", "Flow_RequestEvent", "QTASK_TYPE_UNDEFINED", "SCRIPT_WARNINGLEVEL_HIGH",
           "SCRIPT_WARNINGLEVEL_NORMAL", "SCRIPT_WARNINGLEVEL_NO_WARNINGS", "Task_DeclareParameters", "Task_New",
           "_Script_SetWarningLevel"]
MNEMONICS = ["BRK", "NOP", "RET", "BRA", "BF", "BT", "JSR", "CALL", "PUSH", "PUSHB", "PUSHW", "PUSHF", "PUSHA",
             "PUSHS", "PUSHSI", "PUSHSIB", "PUSHSIW", "PUSHI", "PUSHII", "PUSHIIB", "PUSHIIW", "PUSH0", "PUSH1",
             "PUSHM", "POP", "ADD", "SUB", "MUL", "DIV", "SHL", "SHR", "AND", "OR", "XOR", "LAND", "LOR", "EQ", "NE",
             "LT", "LE", "GT", "GE", "ASSIGN", "PLUS", "MINUS", "INV", "NOT", "BLK"]
CONSOLE_WORDS = ["eval ", "inspect ", "ls", "quit", "set ", "unwatch ", "watch ", "\"", ";", "\n"]
OBJECT_WORDS = ["Task_New(", "Task_DeclareParameters(", "DefineTaskState(", "\"FuzzObj\"", "\"Static\"",
                "\"Dynamic\"", "\"Idle\"", "Position(", "Name(", "Count(", "Flag(", "Small(",
                "Path(", "Matrix(", "Quat(", "Envelope(", "Where(", "Orientation(", "Scale(", ");", "\"\"", ", ",
                "nan", "inf", "-0",
                # The usable objects' criteria and the script variables their expressions read.
                "CRITERIA_HUMAN", "CRITERIA_HUMANPLAYER", "CRITERIA_VEHICLE", "CRITERIA_CAMERA",
                "CRITERIA_HUMANAI_SIDEKICK", "|", "==", ".isHacked", ".isFinished", ".isOpen", ".isLocked",
                ".isExploded", ".isOn", ".isActive", ".nActive", ".nDoorOpenTicks", "Terminal_7", "Switch_9",
                ".isDetection", ".isAlarm", ".isTrigger", "SCamera_3", "AlarmControl_4", "Generator_7"]
STATE_WORDS = ["DefineTaskState(", "SerializeInfo(", "SaveGameInfo(", "BreakScript", "Count(", "Bytes(", "Pair(",
               "A(", "B(", "List(", "FuzzElems(", "Value(", "Text(", "Ref(", "Name(", ");", "\"\"", "nan", "-0"]
DICTIONARIES = {
    "fuzz_script": ("Script keywords, operators and natives.", SCRIPT_WORDS + NATIVES + ["x", "y", "t", "f", "g"]),
    "fuzz_levelexpr": ("Level expressions: script operators and task variables.",
                       SCRIPT_WORDS + ["T_12.isRun", "T_5.isRun", "T_12", ".isRun"]),
    "fuzz_params": ("Parameter arguments: numbers, texts and constants.",
                    SCRIPT_WORDS + ["AMMO_ID_A", "AMMO_ID_B", "TRUE", "FALSE", "nan", "inf", "-0.0", "1e38"]),
    "fuzz_assembler": ("Assembler mnemonics and labels, script keywords.",
                       MNEMONICS + [":", "EL00000001", "IF00000001", "WL00000001", "\n           "] + SCRIPT_WORDS),
    # The registered types' names and parameters are added at build time by
    # `tessavoor-tool paramdict` (bin/fuzz_objectfile.dict).
    "fuzz_objectfile": ("Object-file calls, the fuzz entry's own test type and its fields, and the syntax; the "
                        "registered types' names and parameters are added at build time by `tessavoor-tool "
                        "paramdict` (bin/fuzz_objectfile.dict).", OBJECT_WORDS),
    "fuzz_consolestate": ("Saved debug console: object-file calls, console type and parameter names.",
                          ["Task_New(", "Task_DeclareParameters(", "\"DebugConsoleTask\"", "\"DebugConsoleWindow\"",
                           "\"Console ID\"", "\"isVerticalSplit\"", "\"Font name\"", "\"Command History\"",
                           "\"Int32\"", "\"bool8\"", "\"String256\"", "\"VarString\"", ");", "\"\"", ", ", "TRUE"]),
    "fuzz_sound_scripts": ("Sound definition natives, flags and separators.",
                           ["DefineSound(", "DefineTriggerOnce(", "DefineGraph(", "DefineGroup(", "TRUE", "FALSE",
                            ");\r\n", "),\r\n", "  ", "\"", "\\\"", "-1", "0.5", "1e39", "nan"]),
    "fuzz_staterecord": ("State records: calls and saved field names.", STATE_WORDS),
    "fuzz_console": ("Console commands.", CONSOLE_WORDS),
    "fuzz_telnet_line": ("Console commands typed over telnet, line ends and telnet option commands.",
                         CONSOLE_WORDS + ["\r\n", "\b", "\x7f", "\xff\xff", "\xff\xfb\x01", "\xff\xfc\x01",
                                          "\xff\xfd\x01", "\xff\xfe\x01", "\xff\xfa\x18\x00", "\xff\xf0",
                                          "\xff\xf4", "\xff\xf3"]),
}


# Zoom fire types with their overlay parameters (for fuzz_weapondefs): each
# overlay kind, the scope's infrared tag item, a sprite-name tag item, and
# overlay types that are not task types.
ZOOM_DECLARATIONS = (
    'Task_DeclareParameters("WeaponType", "Weapon ID", "String32", "Primary Fire TaskType", "EnumInt32", '
    '"Secondary Fire TaskType", "EnumInt32");\n'
    'Task_DeclareParameters("WeaponTypeParameterContainer", "Parameter ID", "Int32");\n'
    'Task_DeclareParameters("Zoom", "Minimum FOV", "Degrees", "Maximum FOV", "Degrees", "Zoom Step Factor", "Real32", '
    '"Overlay QTaskType", "EnumInt32", "Loop Sound", "bool8", "Sound", "String32", "Stand Breath Offset (degrees)", '
    '"Real32", "Crouch Breath Offset (degrees)", "Real32", "Flat Breath Offset (degrees)", "Real32");\n'
    'Task_DeclareParameters("ThermoSight", "Minimum FOV", "Degrees", "Maximum FOV", "Degrees", "Overlay QTaskType", '
    '"EnumInt32");\n'
    'Task_DeclareParameters("TagItemBool8", "Name", "String256", "Value", "bool8");\n'
    'Task_DeclareParameters("TagItemString256", "Name", "String256", "Value", "String256");\n')


def zoom_weapon(weapon_id, zoom_type, overlay, tag=""):
    return ('Task_New(-1, "WeaponType", "", "%s", TASKTYPE_NONE, %s,\n'
            '  Task_New(-1, "WeaponTypeParameterContainer", "", 1,\n'
            '    Task_New(-1, "%s", "", 4.0, 11.4, 2.0, %s, FALSE, "zoom_step", 0.6, 0.35, 0.15%s)));\n'
            % (weapon_id, "TASKTYPE_ZOOM" if zoom_type == "Zoom" else "TASKTYPE_THERMOSIGHT", zoom_type, overlay,
               tag))


ZOOM_WEAPONS = {
    "zoom_scopes": ZOOM_DECLARATIONS
    + zoom_weapon("WEAPON_ID_SCOPE", "Zoom", "TASKTYPE_SNIPEROVERLAY",
                  ',\n      Task_New(-1, "TagItemBool8", "", "Infrared on/off", TRUE)')
    + zoom_weapon("WEAPON_ID_G36", "Zoom", "TASKTYPE_G36SNIPEROVERLAY")
    + zoom_weapon("WEAPON_ID_AUG", "Zoom", "TASKTYPE_AUGSNIPEROVERLAY")
    + zoom_weapon("WEAPON_ID_PLAIN", "Zoom", "TASKTYPE_ZOOMOVERLAY",
                  ',\n      Task_New(-1, "TagItemString256", "", "Sprite filename", "binoculars.spr")'),
    "zoom_undefined": ZOOM_DECLARATIONS
    + zoom_weapon("WEAPON_ID_NONE", "Zoom", "TASKTYPE_NONE")
    + zoom_weapon("WEAPON_ID_FAR", "Zoom", "4000")
    + zoom_weapon("WEAPON_ID_NEGATIVE", "Zoom", "-7"),
    "thermosight": ZOOM_DECLARATIONS
    + 'Task_New(-1, "WeaponType", "", "WEAPON_ID_THERMAL", TASKTYPE_THERMOSIGHT, TASKTYPE_NONE,\n'
      '  Task_New(-1, "WeaponTypeParameterContainer", "", 0,\n'
      '    Task_New(-1, "ThermoSight", "", 9.0, 18.0, TASKTYPE_ZOOMOVERLAY)));\n',
}

# Smoke emitters (for fuzz_objectfile): an attached pair driven by an expression, a fireball, and
# one at every range end with a sprite outside the table and an expression that does not compile.
SMOKE_EMITTERS = """Task_DeclareParameters("Smoke", "Position", "ObjectPos", "Alpha", "Angle", "Gamma", "Angle",
  "Number of Particles", "Int32", "Radius", "Real32", "Maximum Random Angle", "Angle",
  "Minimum Velocity", "Real32", "Maximum Velocity", "Real32", "Colour", "RGB", "Life Time", "Real32",
  "Fade Time", "Real32", "Fade Mode", "Int32", "Sprite index", "Int32", "Particle Size", "Real32",
  "Particle Size Delta", "Real32", "Minimum Rotation Speed", "Angle", "Maximum Rotation Speed", "Angle",
  "Intensity", "Real32", "Gravity factor", "Real32", "Initial generate factor value", "Real64",
  "Generate factor", "VarString", "Move Particles", "bool8", "View cutoff", "Real32", "Do Damage", "bool8",
  "Damage Per Sec", "Real32", "Damage Radius (m)", "Real32");
Task_New(3, "Smoke", "Chimney", 4096, 8192, 12288, 0.2, 1.5, 60, 0.5, 0.5, 1.0, 2.0, 1.5, 1.5, 1.5, 4.0,
  2.0, 0, 2, 1.0, 0.5, -0.2, 0.2, 0.8, -0.1, 20, "Smoke_3.vGenerateFactor * 0.5 + 1", TRUE, 150, FALSE, 0, 0,
  Task_New(4, "Smoke", "Fire", 0, 0, 0, 0, 0, 100, 0.3, 0.4, 2.0, 3.0, 4.0, 2.0, 0.5, 0.5, 0.8, 1, 0, 0.3, 1.0,
    0, 0, 1, 0, 30, "", FALSE, 100, FALSE, 0, 0)),
  Task_New(5, "Smoke", "Steam", 0, 0, 0, 3.1415927, -3.1415927, 65535, 5, 6.3, 14.6484375, 0, 2, 2, 2, 4, 4, 2, 7,
    5, -150, 0, 0, 0, 1, 150, "(((", FALSE, 0, TRUE, 2.5, 1.5);
"""

# Overlay holders in a level (for fuzz_objectfile): each kind, expressions
# that are empty, constant or not numbers, and kinds outside the four.
OVERLAY_HOLDERS = {
    "overlayholders": (
        'Task_DeclareParameters("OverlayHolder", "Visible expression", "VarString", "Infrared expression", '
        '"VarString", "Overlay type", "EnumInt32", "Show Distance", "bool8");\n'
        'Task_New(1, "OverlayHolder", "Scope", "1", "0", OVERLAY_SNIPER, TRUE);\n'
        'Task_New(2, "OverlayHolder", "Binoculars", "1", "", OVERLAY_BINOCULAR, FALSE);\n'
        'Task_New(3, "OverlayHolder", "Zoom", "", "1", OVERLAY_ZOOM, TRUE);\n'
        'Task_New(4, "OverlayHolder", "Designator", "2 > 1", "1 / 0", OVERLAY_LASERDESIGNATOR, TRUE);\n'
        'Task_New(5, "OverlayHolder", "Outside", "1", "1", 17, TRUE);\n'
        'Task_New(6, "OverlayHolder", "Negative", "1", "", -3, TRUE);\n'),
}


def dictionary_text(comment, words):
    """libFuzzer's dictionary form: one quoted word a line, other bytes as \\xNN."""
    lines = ["# " + comment]
    for word in words:
        quoted = "".join(c if 32 <= ord(c) < 127 and c not in "\"\\" else "\\x%02X" % ord(c) for c in word)
        lines.append('"%s"' % quoted)
    return "\n".join(lines) + "\n"


def run_tool(tool, args, cwd):
    result = subprocess.run([tool] + args, cwd=cwd, capture_output=True)
    if result.returncode != 0:
        sys.exit("make_fuzz_corpus: '%s' failed:\n%s" % (" ".join(args), result.stderr.decode(errors="replace")))
    return result.stdout


def read(path):
    with open(path, "rb") as f:
        return f.read()


def mapfile_seed():
    """The head of a linker map as the crash report reads it: a few symbols of each table."""
    lines = [
        " Preferred load address is 00400000",
        "",
        "  Address         Publics by Value              Rva+Base       Lib:Object",
        "",
        " 0001:00000000       _main                      00401000 f   main.obj",
        " 0001:00000040       ?Mem_Alloc@@YAPAXII@Z      00401040 f   mem.obj",
        " 0002:00000010       _g_table                   00402010     data.obj",
        "",
        " entry point at        0001:00000000",
        "",
        " Static symbols",
        "",
        " 0001:00000080       _Local_Helper              00401080 f   file.obj",
        "",
    ]
    return ("\r\n".join(lines) + "\r\n").encode()


def kzff_image(chunks):
    """A KZFF container of 4-byte aligned chunks (id value, data) in the given order."""
    out = bytearray(b"KZFF" + bytes(16))
    out[8:12] = (4).to_bytes(4, "little")
    for i, (chunk_id, data) in enumerate(chunks):
        padded = (len(data) + 3) & ~3
        following = 16 + padded if i + 1 < len(chunks) else 0
        out += chunk_id.to_bytes(4, "little") + len(data).to_bytes(4, "little") + (4).to_bytes(4, "little")
        out += following.to_bytes(4, "little") + data + bytes(padded - len(data))
    out[4:8] = len(out).to_bytes(4, "little")
    return bytes(out)


def anim_seeds():
    """Animation files for the two skeletons the entry caches: events with links, attachments."""
    anhd, evnt, hier, atta = 0x414E4844, 0x45564E54, 0x48494552, 0x41545441

    def header(name, events, attachments):
        data = bytearray(64)
        data[28:32] = events.to_bytes(4, "little")
        data[36:40] = attachments.to_bytes(4, "little")
        data[52:52 + len(name)] = name.encode()
        return bytes(data)

    events = bytearray(32)
    events[0], events[2], events[8] = 4, 3, 5      # a key linking to word 5
    events[12], events[14] = 0, 2                  # a record without a link
    events[20], events[22] = 255, 3                # the end of the stream
    attachment = bytearray(80)
    attachment[76] = 5
    return {
        "walk": kzff_image([(anhd, header("walk", 3, 1)), (evnt, bytes(events)), (hier, bytes([2, 1, 0, 0])),
                            (atta, bytes(attachment))]),
        "single": kzff_image([(hier, bytes([0])), (evnt, bytes([6, 0, 3, 0]) + bytes(8)), (anhd, header("idle", 1, 0))]),
        "unknown": kzff_image([(anhd, header("run", 0, 0)), (evnt, bytes(4)), (hier, bytes([1, 1, 0]))]),
    }


def animstream_seeds():
    """Event streams for the stream entry: bone count, flags, length, then
    records (root and rotation keys linked to their successors, a trigger
    on bone 1, the end record)."""
    def record(kind, index, time, body):
        return struct.pack("<BBHi", kind, index, 2 + len(body) // 4, time) + body

    def key(bone, time, link, angle):
        q = struct.pack("<4fI", angle, 0.0, 0.0, 1.0, 0)
        return record(4, bone, time, struct.pack("<I", link) + q * 3)

    def stream(flags, length):
        root0 = record(3, 0, 0, struct.pack("<I3f", 0, 0.0, 0.0, 100.0))
        head = bytearray(root0)
        # Keys of bones 0 and 1 at 0, bone 0 again at 2400 (linked), a trigger, the end.
        k0 = len(head) // 4
        head += key(0, 0, 0, 0.0)
        head += key(1, 0, 0, 0.0)
        second = len(head) // 4
        head += key(0, 2400, 0, 0.7071)
        head[k0 * 4 + 8:k0 * 4 + 12] = struct.pack("<I", second)
        head += record(6, 0, 1200, struct.pack("<Ii", 0, 1) + struct.pack("<hH3f", 7, 0, 0.0, 0.0, 5.0))
        head += record(255, 0, 0, b"")
        return struct.pack("<BBi", 2, flags, length) + bytes(head)

    return {"loop": stream(1, 4800), "smooth": stream(3, 4800), "once": stream(4, 4800)}


def patrolpath_seeds():
    """Patrol command lists: a start index (signed byte), a number of advances,
    then one byte per command: its low four bits the command + 2, the next three
    a condition expression from the entry's table."""
    walk, delay, end, look, none, beyond = 4, 3, 8, 7, 1, 15

    def path(start, advances, *commands):
        return struct.pack("<bB", start, advances) + bytes(commands)

    return {
        "two_walks": path(0, 8, walk, walk),
        "end_loop": path(0, 8, walk, end, walk, walk),
        "start_at_end": path(1, 8, walk, end, walk, walk),
        "last_end": path(2, 6, walk, walk, end),
        "two_ends": path(0, 4, walk, end, end, walk),
        "out_of_range": path(0, 6, beyond, none, walk | 0x10, delay | 0x20),
        "expressions": path(-1, 12, walk | 0x10, walk | 0x20, look | 0x30, walk | 0x40, walk | 0x50,
                            walk | 0x60, walk | 0x70, end, walk),
    }


def hilightids_seeds():
    """"TaskID" texts of map highlights: ranges both ways, a leading minus,
    leading zeros, mixed separators and lists longer than 64 ids."""
    return {
        "range_up": b"1-4",
        "range_down": b"4-1",
        "leading_minus": b"-3",
        "leading_zero": b"007",
        "mixed": b"1 2 3 10-12 x5-7",
        "seventy": " ".join(str(i) for i in range(1, 71)).encode(),
        "wide_range": b"0-4095",
    }


def statusmessage_seeds():
    """Status messages: a flag byte (1: the text is language keys), the "Text",
    a zero byte and the "Morph QTask IDs": key lists with comments and
    separators, a key over 255 characters, a text over the 4096-character box,
    ids out of range and more than 64 of them."""
    return {
        "keys": b"\x01m01_hq_briefing1, m01_hq_briefing2\x0016, 17",
        "comments": b"\x01// first\nA // note\n// only a comment\n\tB,\r\n\x00",
        "long_key": b"\x01" + b"k" * 300 + b",B\x00",
        "plain_long": b"\x00" + b"word " * 1000 + b"\x00",
        "bad_ids": b"\x01A\x000 4095 4096 -1 abc 99999 12",
        "many_ids": b"\x01A\x00" + ",".join(str(i) for i in range(70)).encode(),
        "only_separators": b"\x01,,,\t\n\r //\x00 ,\t",
    }


def terraingrid_seeds():
    """Height-field grid files after a kind byte (0 .tmm, 1 .thm, 2 .tlm): the
    format word, the kind at 32, width and height (at 44 for .thm, else 36),
    then the samples."""
    def grid(kind, w, h, sample_bytes, at):
        header = bytearray(at + 8)
        struct.pack_into("<II", header, 0, 0x3C23D70A, 0)
        struct.pack_into("<I", header, 32, kind)
        struct.pack_into("<II", header, at, w, h)
        return bytes(header) + bytes((i * 7) % 256 for i in range(w * h * sample_bytes))
    return {"materials": b"\x00" + grid(0, 4, 2, 1, 36),
            "heights": b"\x01" + grid(2, 2, 2, 4, 44),
            "lightmap": b"\x02" + grid(3, 2, 4, 4, 36)}


def olm_seeds():
    """Static lightmap files after a count byte: the header (version 0.12,
    mesh version 0.16, a date after 2003-01-01, run-time words, count,
    statistics), 52-byte entries with width and height at 48, then the texels."""
    def olm(sizes, date=(2004, 1, 1, 0, 0, 0, 0), count=None):
        n = len(sizes) if count is None else count
        head = struct.pack("<ff7iiiiiiI", 0.12, 0.16, *date, 0, 1, n, 3, 4, 0)
        entries = b"".join(bytes(48) + struct.pack("<hh", w, h) for w, h in sizes)
        texels = b"".join(struct.pack("<I", 0xFF000000 | i * 0x010101 % 0xFFFFFF) for w, h in sizes
                          for i in range(w * h))
        return head + entries + texels
    return {"one": b"\x01" + olm([(4, 2)]),
            "two": b"\x02" + olm([(2, 2), (3, 1)]),
            "stale": b"\x01" + olm([(2, 2)], date=(2003, 1, 1, 0, 0, 0, 0)),
            "short": b"\x01" + olm([(4, 4)])[:-5]}
def menus_seeds():
    """Bytes the menu entry turns into a menu script and a run of keys,
    pointer moves and presses: a manager with one bare screen, screens with
    frames and windows, and a long run of steps over four screens."""
    def pick(*values):
        return bytes(values)
    bare = pick(0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0)
    # Two screens, each with a frame holding a window, then down, return and escape.
    framed = pick(1, 1, 1, 1, 10, 1, 4, 10, 20, 10, 20, 10, 200, 10, 200, 1, 2, 3, 4, 5, 6, 2, 0, 1,
                  2, 2, 3, 1, 1, 0, 0, 1, 0, 0, 1, 1, 30, 30, 30, 30, 40, 40, 40, 40, 2, 1, 0, 0, 7, 0,
                  1, 1, 2, 3, 1, 5, 3, 0, 9, 0, 0)
    steps = bytes((i * 37 + 11) % 256 for i in range(240))
    return {"bare": bare, "framed": framed, "steps": steps, "four_screens": pick(3) + steps[:160]}


def netpose_seeds():
    """Player pose records (36 bytes): client id, three sender bytes, the
    position in hundredths of a metre, packed velocity, pitch and heading,
    their rates, animation kind, upper body, display flag, the sender's
    tail; one standing still at the origin and one cut short."""
    def pose(client, position, velocity, pitch, heading, rates, kind, upper, display):
        out = bytearray(36)
        out[0] = client
        struct.pack_into("<iii", out, 4, *position)
        out[16:19] = bytes(velocity)
        struct.pack_into("<HH", out, 20, pitch, heading)
        out[24], out[25] = rates
        out[26], out[27], out[28] = kind, upper, display
        return bytes(out)
    running = pose(3, (12850, -4310, 172), (160, 128, 127), 0x7400, 0x9A20, (128, 140), 4, 1, 0)
    still = pose(0, (0, 0, 0), (128, 128, 128), 0x8000, 0x8000, (128, 128), 0, 0, 1)
    return {"running": running, "still": still, "short": running[:20]}


def grenadeupdate_seeds():
    """'UPGR' grenade updates (56 bytes): the code (bytes "RGPU"), the net
    time, the position (three doubles), the velocity (three floats, units a
    second), the network id at 44, the fuse (16 bits) at 46 and the contact
    count at 48; one for a known grenade in flight, one for an unknown id,
    one cut short."""
    def update(time, position, velocity, net_id, fuse, contacts):
        out = bytearray(56)
        struct.pack_into("<I", out, 0, 0x55504752)
        struct.pack_into("<i", out, 4, time)
        struct.pack_into("<ddd", out, 8, *position)
        struct.pack_into("<fff", out, 32, *velocity)
        out[44] = net_id
        struct.pack_into("<H", out, 46, fuse)
        out[48] = contacts
        return bytes(out)
    flying = update(1500, (4096.0, 8192.0, 6144.0), (0.0, 61440.0, 20480.0), 1, 90, 0)
    unknown = update(1500, (0.0, 0.0, 0.0), (0.0, 0.0, 0.0), 200, 4, 2)
    return {"flying": flying, "unknown": unknown, "short": flying[:40]}
def pickupwire_seeds():
    """A selector byte, then a pickup record: even selectors a 'RQPU' take
    request (20 bytes: the code, net time, item id, weapon id, client id),
    odd ones a gun pickup's network item record (item id, data size 40, task
    type; weapon id, clip, two ammunition counts, three position doubles);
    selector bit 1 stamps the running program's GunPickup type number."""
    def take(item, weapon, client=1, t=1000):
        return struct.pack("<I", 0x52515055) + struct.pack("<iiii", t, item, weapon, client)
    def item(item_id, weapon, clip, ammo, position, size=40, task=0):
        return (struct.pack("<HHH", item_id, size, task) + struct.pack("<iiii", weapon, clip, *ammo) +
                struct.pack("<ddd", *position))
    return {
        "take": b"\x00" + take(0, 1),
        "take-unknown": b"\x02" + take(300, 1),
        "item": b"\x03" + item(5, 1, 30, (0, 0), (4096.0, 0.0, 122.88)),
        "item-size": b"\x03" + item(6, 1, 30, (0, 0), (0.0, 0.0, 0.0), size=41),
    }


def chargeitem_seeds():
    """A selector byte (bit 0: a mine's record, else a bomb's; bit 1 stamps
    the running program's Bomb or Mine type number; the high bits are the
    steps the charge runs), then a network item record: item id, data size
    (48 a bomb, 40 a mine), task type; the position (three doubles), the
    direction (three floats), and for a bomb the seconds left to arming and
    to the explosion and 4 reserved bytes; a mine's 4 reserved bytes."""
    def bomb(item_id, position, direction, arm, explode, size=48):
        return (struct.pack("<HHH", item_id, size, 0) + struct.pack("<ddd", *position) +
                struct.pack("<fff", *direction) + struct.pack("<ff", arm, explode) + b"\0" * 4)
    def mine(item_id, position, direction, size=40):
        return (struct.pack("<HHH", item_id, size, 0) + struct.pack("<ddd", *position) +
                struct.pack("<fff", *direction) + b"\0" * 4)
    return {
        "bomb": b"\x42" + bomb(3, (124576.0, 92000.0, 101024.0), (0.0, 1.0, 0.0), 4.6666670, 45.0),
        "bomb-size": b"\x02" + bomb(4, (0.0, 0.0, 0.0), (0.0, 1.0, 0.0), 5.0, 45.0, size=40),
        "mine": b"\xc3" + mine(7, (100000.0, 112480.0, 101024.0), (0.0, 0.0, 1.0)),
        "mine-short": b"\x03" + mine(8, (0.0, 0.0, 0.0), (0.0, 0.0, 1.0))[:30],
    }


def gameitems_seeds():
    """A selector byte (bit 0 stamps the running program's task-type numbers
    into the records' kinds, chosen by each record's low id byte: 0 door,
    1 glass, 2 mine, 3 gun pickup, 4 bomb), then the body of a game-item
    snapshot after its code: the network time (u32), the record count (u16),
    the message's index and count in its snapshot (two bytes), the records
    {u16 id, u16 data size, u16 kind, data} and 4 zero bytes."""
    def body(records, count=None, part=0, parts=1):
        data = b"".join(records)
        return struct.pack("<IHBB", 9000, len(records) if count is None else count, part, parts) + data + b"\0" * 4
    def record(item_id, data):
        return struct.pack("<HHH", item_id, len(data), 0) + data
    door = record(0x100, b"\x00\x01")                      # id 256: unlocked, open
    pane = record(0x201, b"\x01")                           # id 513: broken
    mine = record(0x302, struct.pack("<ddd", 100000.0, 112480.0, 0.0) + struct.pack("<fff", 0.0, 0.0, 1.0) + b"\0" * 4)
    pickup = record(0x403, struct.pack("<IIII", 0, 12, 30, 0) + struct.pack("<ddd", 40960.0, 8192.0, 0.0))
    return {
        "empty": b"\x01" + body([]),
        "door-pane": b"\x01" + body([door, pane]),
        "all-kinds": b"\x01" + body([door, pane, mine, pickup]),
        "second-part": b"\x01" + body([mine], part=1, parts=2),
        "overrun": b"\x01" + body([door[:7]], count=3),
        "unstamped": b"\x00" + body([door, pane]),
    }


def forest_seeds():
    """The tree count a forest asks for (u16), then a forest data file: the
    header length, the header, and nine floats per tree (plus a colour in
    the version 3.0 form)."""
    old = ("*" * 60 + "\nWoodland Data Maker\nTessavoor woodland format\nVersion: 2.1\n"
           "Output: tree record set\n" + "*" * 64 + "\n").encode()
    def image(count, header, records, light):
        out = struct.pack("<H", count) + struct.pack("<I", len(header)) + header
        for i in range(records):
            out += struct.pack("<9f", i * 4096.0, -i * 2048.0, 100.0, 0.1 * i, 0.0, 0.5, 1.0, 1.0, 1.5)
            if light:
                out += struct.pack("<I", 0x00102030 + i)
        return out
    return {"v3": image(4, b"\nVer. 3.0\n", 4, True),
            "v3_short": image(8, b"\nVer. 3.0\n", 3, True),
            "older": image(3, old, 3, False),
            "unknown": image(1, b"\nVer. 9.9\n", 1, True)}


def tileterrain_seeds():
    """Three u16 lengths (".bit", ".hmp", ".cmd"), those images, then the
    ".ctr" nodes: a root with one leaf child shared under two codes."""
    bit = bytearray(3072)
    struct.pack_into("<I", bit, 3 * 12 + 8, 8)
    bit += bytes(range(8))
    cmd = bytearray(8)
    struct.pack_into("<hhhh", cmd, 0, 2, 8, 3, 1)
    cmd += struct.pack("<II", 0 | 1 << 8 | 2 << 16, 0 | 2 << 8 | 3 << 16)
    for x, y in ((0, 0), (48, 0), (48, 48), (0, 48)):
        cmd += struct.pack("<I", x << 26 | y << 20 | 24 << 14)
    ctr = bytearray(96)
    struct.pack_into("<HH", ctr, 32, 2, 2)
    ctr[32 + 17] = 5
    ctr[32 + 24] = 3
    head = struct.pack("<HHH", len(bit), 0, len(cmd))
    return {"small": head + bytes(bit) + bytes(cmd) + bytes(ctr)}


def bsp_seeds():
    """BSP trees for the BSP entry: after a 0 byte a "BSPC" file of two floors
    (the second in front of the first), after a 1 byte triangles (nine 16-bit
    coordinates x 64 units and a flag byte) for the generator."""
    def node(front, back, corners, flag, normal):
        out = b"".join(v.to_bytes(3, "big") for v in (front, back) + corners)
        return out + bytes([flag]) + struct.pack("<3f", *normal)
    header = struct.pack("<2i3d", 3, 6, 0.0, 0.0, 0.0)
    nodes = bytes(28) + node(2, 0, (0, 1, 2), 1, (0, 0, 1)) + node(0, 0, (3, 4, 5), 2, (0, 0, 1))
    vertices = b"".join(struct.pack("<3f", x, y, z) for z in (0.0, 500.0)
                        for x, y in ((-1000, -1000), (1000, -1000), (0, 1000)))
    fourcc = lambda text: int.from_bytes(text, "little")
    image = bytearray(kzff_image([(fourcc(b"BSPH"), header), (fourcc(b"BSPN"), nodes), (fourcc(b"BSPV"), vertices)]))
    image[16:20] = b"BSPC"
    def triangle(corners, flag):
        return b"".join(struct.pack("<3h", *c) for c in corners) + bytes([flag])
    floor = triangle(((-100, -100, 0), (100, -100, 0), (0, 100, 0)), 1)
    wall = triangle(((-50, 0, -50), (50, 0, -50), (0, 0, 80)), 2)
    high = triangle(((-100, -100, 20), (100, -100, 20), (0, 100, 20)), 3)
    return {"file": b"\x00" + bytes(image), "generate": b"\x01" + floor + wall + high}


def cubeworld_seeds():
    """Operation records for the cube world entry: a header byte (bit 7: a
    terrain tree of 17-byte nodes follows), then 10-byte records of
    operation, object, x, y, z (16-bit, x 40000 units) and radius bytes."""
    def record(op, obj, x, y, z, radius=1, shift=12):
        return struct.pack("<BBhhhBB", op, obj, x, y, z, radius, shift)
    ops = (record(0, 1, 10, 10, 10) + record(0, 2, -3, 5, 40, 200) + record(1, 1, 11, 10, 10)
           + record(3, 0, 10, 10, 10, 50, 14) + record(4, 0, 10, 10, 10) + record(5, 0, 0, 0, -200, 64, 0)
           + record(2, 2, 0, 0, 0) + record(5, 0, 100, -50, 0, 8, 2))
    # A root whose every child is node 2, which shares itself under turned orientations.
    node1 = bytes([2] * 8) + bytes(range(8)) + b"\xff"
    node2 = bytes([2, 2, 0, 9, 2, 2, 2, 1]) + bytes([1, 4, 7, 2, 0, 5, 3, 6]) + b"\x7b"
    terrain = b"\x81" + bytes(17) + node1 + node2
    return {"ops": b"\x00" + ops, "terrain": terrain + ops}


def laser_weapon_seeds():
    """Weapons files (beside the entry's own ammunition) with a laser
    designator's fire type and its range and animation names, a rifle with
    a laser dot and a laser-dot switch, and a designator range outside 0..1000."""
    declare = (b'Task_DeclareParameters("WeaponType", "Weapon ID", "String32", "Weapon Category", "EnumInt32", '
               b'"Primary Fire TaskType", "EnumInt32", "Secondary Fire TaskType", "EnumInt32", "Laser Dot", "bool8", '
               b'"Laser Dot Always On", "bool8");\n'
               b'Task_DeclareParameters("WeaponTypeParameterContainer", "Parameter ID", "Int32");\n'
               b'Task_DeclareParameters("LaserDesignator", "Range", "Real32", "1st person fire anim", "String32", '
               b'"1st person fire hold anim", "String32", "1st person fire release anim", "String32");\n'
               b'Task_DeclareParameters("LaserDotSwitch");\n')

    def designator(weapon_id, metres, names):
        return (b'Task_New(-1, "WeaponType", "", "%s", WEAPONCATEGORY_LASERDESIGNATOR, TASKTYPE_LASERDESIGNATOR, '
                b'TASKTYPE_NONE, TRUE, FALSE,\n  Task_New(-1, "WeaponTypeParameterContainer", "", 0,\n'
                b'    Task_New(-1, "LaserDesignator", "", %s, "%s", "%s", "%s")));\n'
                % ((weapon_id, metres) + names))

    rifle = (b'Task_New(-1, "WeaponType", "", "WEAPON_ID_LASERRIFLE", WEAPONCATEGORY_PRIMARY, TASKTYPE_NONE, '
             b'TASKTYPE_LASERDOTSWITCH, TRUE, FALSE,\n  Task_New(-1, "WeaponTypeParameterContainer", "", 1,\n'
             b'    Task_New(-1, "LaserDotSwitch", "")));\n')
    always = (b'Task_New(-1, "WeaponType", "", "WEAPON_ID_LASERPISTOL", WEAPONCATEGORY_SIDEARM, TASKTYPE_NONE, '
              b'TASKTYPE_NONE, TRUE, TRUE);\n')
    names = (b"designate_1st", b"designate_hold_1st", b"designate_release_1st")
    return {
        "laser_weapons": declare + designator(b"WEAPON_ID_LASERDESIGNATOR", b"250", names) + rifle + always,
        "laser_designator_ranges": declare + designator(b"WEAPON_ID_FARDESIGNATOR", b"5000", (b"", b"", b""))
        + designator(b"WEAPON_ID_NEGDESIGNATOR", b"-1", names) + designator(b"WEAPON_ID_LONGNAMES", b"1000",
                                                                          (b"a" * 40, b"", b"b" * 31)),
    }


def gunshot_seeds():
    """Random shots at random boxes: big-endian 16-bit words. A box count,
    per box two corners (x, y, z each; 0 is -100 m, 65535 is +100 m) and its
    material's penetration power (65535 is 2.0); a shot count, per shot the
    muzzle, the direction (per axis 0 is -1, 65535 is +1), the range (65535
    is 200 m), the damage factor (65535 is 100) and the penetration (65535 is 4.0)."""
    def w(*values):
        return struct.pack(">" + "H" * len(values), *values)
    mid = 32768
    def metres(m):
        return int(round((m / 100.0 + 1.0) * 32767.5))
    # A concrete wall 10 m ahead (20 cm thick) and a panel at 20 m of half a bullet's power.
    wall = w(metres(-2), metres(10), metres(-2), metres(2), metres(10.2), metres(2), 65535)
    panel = w(metres(-2), metres(20), metres(-2), metres(2), metres(20.01), metres(2), 16384)
    rifle = w(mid, mid, mid, mid, 65535, mid, 32768, 19661, 16384)
    return {"wall": w(1) + wall + w(1) + rifle,
            "panel_and_wall": w(2) + panel + wall + w(3) + rifle * 3,
            "sixteen": w(1) + wall + w(16) + rifle * 16}


def splineobj_seeds():
    """Spline paths for the placement entry: a header of path flags, spans,
    collision level, gamma, a position handle and the waypoint count, then
    10-byte waypoints (x, y, z as int16 in steps of 16 units, three angle
    bytes, NumAreas and flags) and 6-byte placements (distance in steps of
    7.5, car count, three spacing bytes in steps of 40)."""
    def header(flags, spans, gamma, count):
        return struct.pack("<BBbBbbbB", flags, spans, 0, gamma, 0, 0, 0, count)

    def waypoint(x, y, z, yaw=0, areas=20, flags=0):
        return struct.pack("<hhhBBBBB", x, y, z, 0, 0, yaw, areas << 2, flags)

    def place(distance, cars, a, b, c):
        return struct.pack("<hBbbb", distance, cars, a, b, c)

    straight = header(0, 20, 63, 3) + waypoint(0, 0, 0) + waypoint(250, 0, 0) + waypoint(500, 0, 0)
    curve = header(8, 20, 63, 5) + b"".join(
        waypoint(int(400 * math.cos(i * 0.6)), int(400 * math.sin(i * 0.6)), 0, areas=10) for i in range(5))
    coincident = header(2, 5, 63, 4) + waypoint(0, 0, 0) + waypoint(0, 0, 0) + waypoint(100, 0, 0) + waypoint(100, 0, 0)
    aligned = header(0, 20, 40, 4) + waypoint(0, 0, 0) + waypoint(100, 50, 0, flags=1) + waypoint(200, -50, 0, flags=1) + waypoint(300, 0, 0)
    trains = place(100, 5, -8, -8, 10) + place(-30, 20, 15, -15, 3) + place(30000, 0x83, -100, 100, -1)
    return {"straight": straight + trains, "curve": curve + trains, "coincident": coincident + trains,
            "aligned": aligned + trains}


def splinesegment_seeds():
    """Waypoint records for the spline segment entry: x, y, z (16-bit, x 4096
    units), roll, pitch and yaw bytes and a flags byte (bit 0 straight, bit 1
    flip, bit 2 rebuild the previous segment, bits 3-7 the span count)."""
    def waypoint(x, y, z, roll=0, pitch=0, yaw=0, straight=0, flip=0, rebuild=0, spans=20):
        flags = straight | (flip << 1) | (rebuild << 2) | (spans << 3)
        return struct.pack("<hhhBBBB", x, y, z, roll, pitch, yaw, flags)
    curve = (waypoint(10, 10, 1) + waypoint(20, 12, 1, yaw=32) + waypoint(25, 20, 2, roll=16, yaw=64, flip=1)
             + waypoint(25, 30, 2, straight=1, spans=5))
    # Coincident waypoints, a rebuild onto them and a span count past the limit.
    coincident = waypoint(5, 5, 5) + waypoint(5, 5, 5, spans=31) + waypoint(5, 5, 5, rebuild=1, straight=1)
    return {"curve": curve, "coincident": coincident}


def short_clip(clip, pictures):
    """The AVI clip's first `pictures` picture chunks and the sound chunks
    among them, with the index and the frame and block counts to match: a
    whole clip with both streams and an index that decodes in a fraction of
    the time."""
    def u32(at):
        return struct.unpack_from("<I", clip, at)[0]
    at, movi, idx1 = 12, None, None
    while at + 8 <= len(clip):
        size = u32(at + 4)
        if clip[at:at + 4] == b"LIST" and clip[at + 8:at + 12] == b"movi":
            movi = at
        elif clip[at:at + 4] == b"idx1":
            idx1 = at
        at += 8 + size + (size & 1)
    at, kept, sounds, end = movi + 12, 0, 0, movi + 12
    while kept < pictures:
        size = u32(at + 4)
        kept += clip[at + 2:at + 4] == b"dc"
        sounds += clip[at + 2:at + 4] == b"wb"
        at += 8 + size + (size & 1)
        end = at
    chunks = kept + sounds
    out = bytearray(clip[:end])
    struct.pack_into("<I", out, movi + 4, end - movi - 8)
    out += b"idx1" + struct.pack("<I", 16 * chunks) + clip[idx1 + 8:idx1 + 8 + 16 * chunks]
    struct.pack_into("<I", out, 4, len(out) - 8)
    # The main header's frame count, then each stream header's length.
    struct.pack_into("<I", out, 24 + 8 + 16, kept)
    for kind, count in ((b"vids", kept), (b"auds", sounds)):
        struct.pack_into("<I", out, out.find(kind) + 32, count)
    return bytes(out)


def jpeg_seed(width=16, height=16):
    """A baseline grey JPEG of flat 8 x 8 blocks: one-symbol Huffman tables,
    every block a zero DC difference and an end of block (two bits)."""
    def segment(marker, body):
        return bytes([0xFF, marker]) + (len(body) + 2).to_bytes(2, "big") + body

    one_symbol = bytes([1] + [0] * 15 + [0])
    out = b"\xff\xd8"
    out += segment(0xDB, b"\x00" + b"\x01" * 64)
    out += segment(0xC0, bytes([8]) + height.to_bytes(2, "big") + width.to_bytes(2, "big") + b"\x01\x01\x11\x00")
    out += segment(0xC4, b"\x00" + one_symbol)
    out += segment(0xC4, b"\x10" + one_symbol)
    out += segment(0xDA, b"\x01\x01\x00\x00\x3f\x00")
    bits = "00" * ((width // 8) * (height // 8))
    bits += "1" * (-len(bits) % 8)
    out += bytes(int(bits[i:i + 8], 2) for i in range(0, len(bits), 8))
    return out + b"\xff\xd9"


def wav_image(bits, channels, rate, frames, extra=b""):
    """A RIFF WAVE file: fmt chunk, any extra chunks, then PCM of `frames` frames."""
    block = bits // 8 * channels
    fmt = struct.pack("<HHIIHH", 1, channels, rate, rate * block, block, bits)
    data = bytes((i * 37) & 0xFF for i in range(frames * block))
    body = b"WAVE" + b"fmt " + struct.pack("<I", len(fmt)) + fmt + extra
    body += b"data" + struct.pack("<I", len(data)) + data
    return b"RIFF" + struct.pack("<I", len(body)) + body


def sound_riff_seeds():
    odd = b"LIST" + struct.pack("<I", 3) + b"abc\0"  # an odd-sized chunk and its pad byte
    return {
        "mono8": wav_image(8, 1, 11025, 16),
        "stereo16": wav_image(16, 2, 44100, 16),
        "list_chunk": wav_image(16, 1, 22050, 8, odd),
    }


def kzsf_image(kind, bits, channels, rate, count, data_bytes=None):
    """A KZSF sample file: the 20-byte header, then the PCM it announces (or `data_bytes`)."""
    header = b"KZSF" + struct.pack("<HHHHII", kind, bits, channels, 0, rate, count)
    size = bits // 8 * channels * count if data_bytes is None else data_bytes
    return header + bytes((i * 11) & 0xFF for i in range(size))


def sound_kzsf_seeds():
    return {
        "mono16": kzsf_image(1, 16, 1, 22050, 32),
        "stereo8": kzsf_image(1, 8, 2, 11025, 32),
        "short_data": kzsf_image(1, 16, 2, 44100, 64, 40),
        "not_pcm": kzsf_image(2, 16, 1, 22050, 4),
    }


def mp3_frame(header, size):
    """One MPEG audio frame of silence: the header, then zero side info and main data."""
    return header + bytes(size - len(header))


def sound_mp3_seeds():
    # MPEG-1 Layer III, 128 kbit/s, 44100 Hz, mono: 417-byte frames.
    mpeg1 = mp3_frame(bytes([0xFF, 0xFB, 0x90, 0xC0]), 417)
    # MPEG-2 Layer III, 32 kbit/s, 22050 Hz, joint stereo: 104-byte frames.
    mpeg2 = mp3_frame(bytes([0xFF, 0xF3, 0x40, 0x40]), 104)
    id3 = b"ID3\x03\x00\x00" + bytes([0, 0, 0, 10]) + b"TIT2" + bytes([0, 0, 0, 0]) + b"\0\0"
    return {
        "mpeg1_mono": mpeg1 * 4,
        "mpeg2_joint": mpeg2 * 4,
        "id3_tagged": id3 + mpeg1 * 2,
        # A tag header declaring 256 MB before two frames: the decoder skips it unread.
        "id3_huge": b"ID3\x04\x00\x00\x7f\x7f\x7f\x7f" + bytes(200) + mpeg2 * 2,
    }


def list_entry_seeds():
    """Lists and sprites whose entries lie about their pixels, each behind its
    loader's selector byte: sides whose product wraps, row bytes shorter than
    a row, a format code wider than a texture record, a cut Targa image."""
    def one_entry(kind, fields, stored, palette_format=0, header_format=3):
        entry = struct.pack("<IIIII", *fields) + bytes(20) if kind == 7 else fields
        out = bytearray(b"QIMG" + struct.pack("<I", kind) + bytes(44))
        struct.pack_into("<I", out, 32, 1)
        struct.pack_into("<I", out, 48, header_format)
        out += entry
        if palette_format:
            struct.pack_into("<I", out, 24, len(out))
            out += bytes(12) + struct.pack("<I", palette_format) + bytes(1024)
        struct.pack_into("<I", out, 52, len(out))
        return bytes(out) + b"\x7f" * stored
    wrap = (0, 0, 0x80000000, 0x80000000, 0)
    nine = struct.pack("<IIHHHh12xI", 0, 0x10002, 2, 2, 2, 2, 0)
    targa = bytes([0, 0, 2]) + bytes(9) + struct.pack("<HH", 4, 4) + bytes([32, 0x20]) + b"\x10\x20\x30\xff" * 16
    return {
        "1_entry_wrap.lst": bytes([1]) + one_entry(7, wrap, 16, palette_format=3),
        "2_entry_wrap.spr": bytes([2]) + one_entry(7, wrap, 64),
        "2_rows0.spr": bytes([2]) + one_entry(7, (0, 0, 2, 2, 2), 16),
        "2_format_wide.spr": bytes([2]) + one_entry(9, nine, 4),
        "5_cut.tga": bytes([5]) + targa[:-6],
    }


def netdispatch_seeds():
    """Packet records for the dispatch entries: source byte (bit 7: an extra
    step), type, number and index (little-endian u32), payload length (u16)
    and payload. The server's first byte sets its connect answer (mod 9),
    game-started (bit 4) and maximum players."""
    def record(source, ptype, number, index, payload=b""):
        return bytes([source, ptype]) + struct.pack("<IIH", number, index, len(payload)) + payload

    connect = struct.pack("<i", 7) + b"secret".ljust(16, b"\0")
    message = struct.pack("<Ii", 1, -1) + b"TSET" + bytes(4)
    response = bytes([0, 0, 0, 0]) + struct.pack("<Ii", 5000, 3)
    server = {
        "connect_then_order": bytes([0x10]) + record(1, 0, 0, 0, connect) + record(1, 3, 1, 0, message)
        + record(1, 3, 3, 0, message) + record(1, 3, 2, 0, message) + record(0x81, 4, 1, 1, bytes(20)),
        "info_and_quits": bytes([0x30]) + record(2, 5, 0, 0) + record(3, 2, 1, 0, message) + record(3, 4, 1, 1)
        + record(2, 0, 0, 0, connect) + record(0xc2, 7, 0, 0, bytes(20)),
        "far_ahead": bytes([0x10]) + record(1, 0, 0, 0, connect) + record(1, 3, 70, 0, message)
        + record(1, 3, 33, 0, message) + record(1, 8, 0, 0, struct.pack("<I", 3) + b"abc"),
    }
    client = {
        "connected_dispatch": record(0, 1, 0, 0, response) + record(0, 3, 2, 3, message) + record(0, 3, 1, 3, message)
        + record(0, 2, 9, 3, message) + record(0x80, 4, 1, 0, bytes(20)) + record(1, 3, 1, 3, message),
        "refusals": record(0, 1, 0, 0, bytes([7, 0, 0, 0]) + struct.pack("<Ii", 1, 1)) + record(2, 1, 0, 0, response)
        + record(0, 6, 0, 0, struct.pack("<H", 50) + b"x") + record(0, 8, 0, 0, struct.pack("<I", 9) + b"x"),
    }
    return server, client


def game_message_seeds(codes, senders):
    """Game messages for the entries that hand a message to the players'
    or the server's handlers: the first byte picks the code (byte mod the
    number of codes) and the sender (the next factor), the rest is the body
    after the code. Each body has its message's size and starts with the
    sender's id, which is where most messages name their player."""
    body_bytes = {"PING": 8, "PONG": 12, "DAMG": 60, "KILL": 20, "ACTI": 12, "SETT": 76, "EQUI": 12,
                  "DROP": 60, "RQDR": 60, "CHAT": 24}
    seeds = {}
    for index, code in enumerate(codes):
        for which, sender in enumerate(senders):
            pick = index + len(codes) * which
            size = body_bytes.get(code, 16)
            if code == "CHAT":
                body = struct.pack("<ii", sender, 0) + b"hello there".ljust(size - 8, b"\0")
            else:
                body = struct.pack("<i", sender) + bytes(size - 4)
            seeds["%s_from_%d" % (code.lower(), sender)] = bytes([pick]) + body
    return seeds


def humanremote_seeds():
    """Remote humans: a mode byte (bit 0 server, bit 7 body), the net time
    (u32), then operations: 0 a pose entry (32 bytes) with interval, time
    offset and smooth byte, 1 a clock step and tick (step in the upper bits),
    2 a spawn (four floats), 3 a relayed pose read back."""
    def pose(x, y, z, heading_word=0x4000):
        entry = struct.pack("<iiii", 3, x, y, z) + bytes([128, 128, 128, 0]) + struct.pack("<HH", 0x8000, heading_word)
        entry += bytes([128, 128, 1, 0, 1, 0, 0, 0])
        return entry

    def pose_op(entry, interval, offset, smooth):
        return bytes([0]) + entry + struct.pack("<ii", interval, offset) + bytes([smooth])

    tick = bytes([1 | (33 << 2)])
    walk = b"".join(pose_op(pose(100 * k, 0, 0), 100, 0, 100) + tick * 3 for k in range(4))
    return {
        "walk": bytes([0]) + struct.pack("<I", 5000) + walk + bytes([3]),
        "server_spawn_then_pose": bytes([1]) + struct.pack("<I", 9000) + bytes([2]) + struct.pack("<4f", 5, 0, 2, 1.5)
        + pose_op(pose(500, 0, 200, 0xC000), 50, -200, 50) + tick * 6 + bytes([3]),
        "future_pose": bytes([0x80]) + struct.pack("<I", 100) + pose_op(pose(0, 0, 0), 100, 400, 0) + tick * 2,
    }


def glasscontainer_seeds():
    """Glass panes' saved lines: with the first byte odd the rest is the
    arguments of one line, with it even the whole input is the state text."""
    return {
        "one_line": b'\x01"0--1", 1',
        "whole_pane": b'\x01"2--1", 0',
        "lines": b'GlassContainer("0--1", 1);\r\nGlassContainer("3--1", 1);\r\nGlassContainer("1--1", 0);\r\n',
        "odd_lines": b'GlassContainer("0--1");\r\nGlassContainer(1, 1);\r\nGlassContainer("x", 1, 2);\r\n',
    }


def textscroller_seeds():
    """Scroller texts: the first byte holds the colour (bits 0-2), the
    loading flag (bit 3) and the steps after the text (bits 4-7)."""
    return {
        "chat": bytes([0x21]) + b"anna: cover the east door, I take the stairs",
        "long_word": bytes([0x32]) + b"status " + b"x" * 90 + b" end",
        "loading": bytes([0x0c]) + b"bert joined the game",
        "blanks": bytes([0x45]) + b"   several    blanks   between   words   ",
    }


def serverlist_seeds():
    """Server-list queries: the first byte picks the protocol (bit 0: the
    eye query) and how many more players there are ((byte >> 1) % 29)."""
    return {
        "status_padded": b"\x00" + b"\\status\\\\pad\\" + b"x" * 600,
        "basic_small": b"\x00\\basic\\",
        "echo_secure": b"\x02\\echo\\hello\\secure\\ABCDEF\\pad\\" + b"y" * 80,
        "players_many": b"\x30\\players\\\\pad\\" + b"z" * 1200,
        "unclosed": b"\x00\\info\\\\rules",
        "eye_padded": b"\x01s" + bytes(500),
        "eye_many": b"\x2fs" + bytes(1300),
    }


def spybrowser_seeds():
    """What the browser reads: the first byte even, answer datagrams of one
    server split at zero bytes; odd, a master list of six-byte records
    closed by "\\final\\"."""
    answer = (b"\\gamename\\hollowquay2r\\gamever\\0.0\\hostname\\Harbour\\numplayers\\3\\maxplayers\\16"
              b"\\queryid\\7.1")
    second = b"\\player_1\\anna\\ping_1\\40\\queryid\\7.2\\final\\"
    record = bytes([127, 0, 0, 1, 0x65, 0x91])
    return {
        "answer_two_datagrams": b"\x00" + answer + b"\x00" + second,
        "answer_cut": b"\x00\\hostname\\Harb",
        "master_two": b"\x01" + record + bytes([10, 0, 0, 7, 0x65, 0x92]) + b"\\final\\",
        "master_cut": b"\x01" + record + record[:3],
    }


def columnview_seeds():
    """Texts in a column view: the first byte gives the columns (1 to 4, low
    two bits) and the numeric ones (the next four bits); the rest are the
    cells, split at line feeds, a row at a time."""
    names = [b"Harbour 10", b"harbour 2", b"Quayside", b"Courtyard 02", b"courtyard 2", b""]
    pings = [b"40", b"8", b"-", b"12/16", b"nan", b"1.25", b"-3"]
    rows = b"\n".join(n + b"\n" + p for n, p in zip(names, pings))
    return {
        "names_and_pings": bytes([0x01 | (2 << 2)]) + rows,
        "one_text_column": b"\x00" + b"\n".join(names),
        "short_last_row": bytes([0x02 | (4 << 2)]) + b"a\nb\n3\nc\nd",
        "long_cell": bytes([0x01 | (1 << 2)]) + b"9" * 200 + b"\n" + b"x" * 70,
    }


def remoteconsole_seeds():
    """Network-command records for the LIST entry (first byte: sender id
    mod 36, connection and rights by the quotient) and Consoled datagram runs
    (0xFF between datagrams, each led by its source byte; 0xFE moves the
    clock five minutes)."""
    def command(sender, ctype, requester, answerer, entries, redirect=0, count=None):
        address = struct.pack("<H", 2) + bytes([0x65, 0x91, 127, 0, 0, 1]) + bytes(8) if redirect else bytes(16)
        body = b"TSIL" + struct.pack("<iiiii", 1000, sender, ctype, requester, answerer)
        body += bytes([redirect, 0]) + address + bytes(2)
        body += struct.pack("<i", len(entries) if count is None else count)
        for number, text in entries:
            body += struct.pack("<i", number) + bytes(4) + text.ljust(40, b"\0")[:40]
        return body
    lists = {
        "request_admin": bytes([3 + 72]) + command(3, 11, 3, 0, [(0, b"svport(26002)")]),
        "request_forged": bytes([3 + 36]) + command(3, 11, 4, 0, [(0, b"kick(4)")]),
        "request_server_redirect": bytes([0]) + command(0, 11, 0, 0, [(0, b"svport()")], redirect=1),
        "answer": bytes([0]) + command(0, 12, 0, 0, [(0, b"Value = 26001")], redirect=1),
        "text_list": bytes([0]) + command(0, 2, 0, 0, [(1, b"alpha"), (2, b"z" * 40)]),
        "overcount": bytes([5 + 36]) + command(5, 11, 5, 0, [(0, b"listban()")], count=3),
        "unknown_type": bytes([0]) + command(0, 7, 0, 0, []),
    }
    sep = b"\xff"
    consoled = {
        "login_session": sep.join([b"\x01/wrong\n", b"\x01/fuzzpass\n", b"\x01/lo svport", b"\x01/food",
                                    b"\x01/sv kick 3"]) + sep + b"\xfe" + b"\x01/food",
        "failures": sep.join([b"\x02/a", b"\x02/b", b"\x02/c", b"\x02/fuzzpass", b"\x03", b"\x03no slash"]),
    }
    return lists, consoled


def netscan_seeds():
    """Datagram sequences for the network scanner: each datagram a 16-bit
    little-endian length and its bytes; frames laid out as on the wire."""
    def frame(ptype, payload, number=0, index=0):
        return (bytes([0xDE, 0xAD, 0xBE, 0xEF]) + struct.pack("<II", number, index)
                + struct.pack(">HH", sum(payload) & 0xFFFF, len(payload)) + bytes([ptype, 0, 0, 0]) + payload
                + bytes([0xBA, 0xDE, 0xAB, 0xEE]))

    def datagrams(*parts):
        return b"".join(struct.pack("<H", len(part)) + part for part in parts)
    a = frame(2, b"hi", 1, 1)
    b = frame(3, bytes(40), 2, 1)
    c = frame(6, bytes(range(100)))
    return {
        "two_in_one": datagrams(a + b),
        "split": datagrams(b[:30], b[30:]),
        "junk_first": datagrams(b"\x00\xde\xad" + a),
        "end_in_payload": datagrams(frame(2, b"\x01\xba\xde\xab\xee", 5, 1) + a),
        "markers_alone": datagrams(b"\xde\xad\xbe\xef\xba\xde\xab\xee" + c),
        "split_markers": datagrams(c[:2], c[2:-2], c[-2:]),
    }


def netmessage_seeds():
    """Game-message sequences for fuzz_netmessage: role byte, then records of
    op, peer, 16-bit length and message (sender, sequence, code letters in
    reverse, body of the code's length from the message table)."""
    def message(sender, sequence, letters, length, fill=0):
        return (struct.pack("<Ii", sender, sequence) + letters[::-1].encode()
                + bytes([fill]) * (length - 4))

    def receive(peer, data, guaranteed):
        return bytes([8 if guaranteed else 0, peer]) + struct.pack("<H", len(data)) + data

    def op(code, arg=0):
        return bytes([code | arg << 3, 0, 0, 0])

    seeds = {}
    seeds["server_in_order"] = bytes([0]) + receive(1, message(1, -1, "CRPL", 224), True) + b"".join(
        receive(1, message(1, n, "HNUP", 48), False) for n in (0, 1, 1, 0, 3, 2))
    seeds["server_loading"] = (bytes([0]) + op(2, 2) + receive(2, message(2, -1, "CHAT", 272, 0x41), True)
                               + receive(2, message(2, 0, "HNUP", 48), False)
                               + receive(2, message(2, -1, "LIST", 48 + 2 * 48, 0x42), True) + op(3) + op(5))
    seeds["interrupt"] = (bytes([0]) + op(2, 2) + op(4, 2) + receive(3, message(3, 0, "STAT", 84), False)
                          + receive(3, message(3, -1, "DAMG", 72), True) + op(4) + op(3) + op(7, 2))
    seeds["client"] = bytes([4]) + b"".join(
        receive(0, message(sender, -1, letters, length), True)
        for sender, letters, length in ((0, "INIT", 216), (7, "KILL", 32), (0, "TSCR", 48), (5, "SPWN", 16)))
    seeds["bad_senders"] = bytes([0]) + receive(3, message(5, -1, "DAMG", 72), True) + receive(
        3, message(3, -1, "TSCR", 48), True) + receive(3, message(3, -1, "DAMG", 60), True) + op(6)
    return seeds


def playeraction_seeds():
    """Inventories and key runs for fuzz_playeraction: two bytes of weapon bits (sample ids
    0 knife, 1 rifle, 2 pistol, 3 grenade, 4 binoculars, 5 thermal viewer, 6 C4, 7 shotgun,
    8 flash grenade, 9 smoke grenade), per weapon a give-ammunition byte, its clip and its
    pool, the held weapon and the unlimited-ammunition byte (0xAA), then three bytes a step:
    the keys (fire, alternate fire, reload, next, previous, drop, binoculars, thermal), a slot
    key and movement, and the requested-weapon byte (low three bits 0-2: none)."""
    def inventory(ids, held, clip=10, pool=20):
        mask = sum(1 << i for i in ids)
        out = bytes([mask & 0xFF, mask >> 8])
        for _ in ids:
            out += bytes([1, clip, pool])
        return out + bytes([held, 0])
    fire = bytes([0x01, 0x00, 0x00, 0x00, 0x00, 0x00]) * 10
    reload = bytes([0x04, 0x00, 0x00]) + bytes([0x00, 0x00, 0x00]) * 20
    cycle = bytes([0x08, 0x00, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00, 0x00, 0x00, 0x00,
                   0x00, 0x13, 0x00, 0x00, 0x00, 0x00])
    return {
        "rifle_fire": inventory([1], 1) + fire,
        "pistol_empty": inventory([2], 2, 0, 0) + fire,
        "shotgun_reload": inventory([7], 7, 2, 24) + reload + fire,
        "all_cycle": inventory(list(range(10)), 1) + cycle * 4,
        "grenades": inventory([1, 3, 8, 9], 3) + bytes([0x00, 0x13, 0x00]) * 6 + bytes([0x01, 0x00, 0x00]) * 20,
        "viewers_drop": inventory([1, 2, 4, 5], 1) + bytes([0x40, 0, 0, 0, 0, 0, 0x80, 0, 0, 0x20, 0, 0]) * 5,
        "request": inventory([0, 1, 2], 1) + bytes([0x00, 0x00, 0x0B, 0x00, 0x00, 0x16, 0x00, 0x00, 0x07]) * 8,
    }



def player_channel_byte(value):
    """One channel of fuzz_humanplayer's byte form: 0 for none, 2 for 1.0, 3 for -1.0,
    else the nearest of the byte's linear steps ((b - 128) / 64 with b = 4 modulo 8)."""
    if value == 0.0:
        return 0
    if value == 1.0:
        return 2
    if value == -1.0:
        return 3
    b = int(round((value * 64.0 + 128.0 - 4.0) / 8.0)) * 8 + 4
    return max(4, min(252, b))


def recording_steps(path, limit=None):
    """The channel vectors of a player's input recording (63 little-endian floats a step)."""
    data = read(path)
    steps = []
    for at in range(0, len(data) - 251, 252):
        steps.append(struct.unpack_from("<63f", data, at))
        if limit is not None and len(steps) == limit:
            break
    return steps


AI_SETTINGS_SLOTS = """Task_DeclareParameters("HumanAIConfigItem", "AI Type", "String256", "isBaseData", "bool8",
  "HitPoints[0..100]", "Real32", "AccuracyMedRange[0..]", "Real32", "AccuracyMaxRange[0..]", "Real32",
  "Damagemultiplier Head [0..100]", "Real32");
Task_New(-1, "HumanAIConfigItem", "", "HUMANAI_TYPE_C3_TOUGH_SOLDIER + 1", 1, 80.0, 50.0, 50.0, 2.0);
Task_New(-1, "HumanAIConfigItem", "", "-1", 0, 1.5, 0.0, 0.0, 1.0);
Task_New(-1, "HumanAIConfigItem", "", "DIFF_SCALE_GD_3 + 7", 0, 0.5, 1.0, 1.0, 1.0);
Task_New(-1, "HumanAIConfigItem", "", "", 1, 100.0, 1e30, -1e30, 0.0);
"""


def humanplayer_seeds():
    """Channel runs for fuzz_humanplayer (one step for each 63 bytes, a byte a channel:
    0 none, 2 pressed, 3 -1, else a linear step): the sample recordings' walks (data/input),
    a player standing still, and one who presses the suicide key (channel 53) after running."""
    seeds = {}
    for name in ("walk", "jump", "crawl", "swim", "fire"):
        steps = recording_steps(os.path.join(ROOT, "data", "recordings", name + "_Human0_Mission0.bin"))
        seeds[name] = bytes(player_channel_byte(v) for step in steps for v in step)
    seeds["still"] = bytes(63) * 20
    run = bytearray(63)
    run[4] = 2  # Forwards
    suicide = bytearray(63)
    suicide[53] = 2
    seeds["run_suicide"] = bytes(run) * 15 + bytes(suicide) + bytes(63) * 20
    return seeds


def aievent_record(code, flags=0, team=1, source=0, obj=0, route=0, position=(0.0, 0.0, 0.0), range_=0.0,
                   direction=(0.0, 0.0, 0.0), act=0, extra=(0, 0, 0)):
    """One 24-byte event record of fuzz_aievent: the code (+2, so that -2 and -1 fit), the
    flags and team, the tasks (0 none, 1 the receiver's own human, 2 the other soldier, 3 a
    task the input deletes), the route (0 through the human, 1 to all, 2 straight to the
    brain), no position with bit 6 of byte 3, the range, the position (x and y in 16-unit,
    z in 4-unit steps), the direction, and what happens after it (byte 20: low nibble 1
    deletes the input's task, 2 drops a code's queue; 0x10 processes the queues, 0x40 the
    idle event, 0x80 a synthetic run)."""
    rec = bytearray(24)
    rec[0] = (code + 2) % 256
    rec[1] = flags & 0xFF
    rec[2] = ((flags >> 8) & 7) | ((team & 3) << 6)
    rec[3] = (source & 3) | ((obj & 3) << 2) | ((route & 3) << 4) | (0x40 if position is None else 0)
    rec[4:8] = struct.pack("<f", range_)
    x, y, z = position if position is not None else (0.0, 0.0, 0.0)
    rec[8:14] = struct.pack("<hhh", int(x / 16), int(y / 16), int(z / 4))
    rec[14:18] = struct.pack("<f", direction[0])
    rec[18] = int(direction[1]) & 0xFF
    rec[19] = int(direction[2]) & 0xFF
    rec[20] = act
    rec[21:24] = bytes(extra)
    return bytes(rec)


def aievent_seeds():
    """Event runs for fuzz_aievent (a two-byte head: the turn of the priority order and
    the hearing factor out of 255; then 24-byte records, see aievent_record): a gunshot
    heard at 60 m and one past its range, every code once, the codes past either end, one
    event of each flag, a seen gunshot from the other soldier, a source deleted while its
    event waits, and 40 events in one step (32 entries)."""
    metre = 4096.0
    eye = 1.65 * metre
    seeds = {}
    seeds["gunshot_60m"] = b"\x00\xff" + aievent_record(15, 0x402, 2, 2, 2, 0, (0.0, 60 * metre, eye), 409600.0,
                                                        (0.0, -1, 0), 0x10)
    seeds["gunshot_101m"] = b"\x00\xff" + aievent_record(15, 0x402, 2, 2, 2, 1, (0.0, 101 * metre, eye), 409600.0,
                                                         (0.0, -1, 0), 0x10)
    seeds["every_code"] = b"\x05\xff" + b"".join(
        aievent_record(c, 0, 1, c % 3, (c + 1) % 3, c % 3, (c * 512.0, 8192.0, eye), 0.0, (1.0, 0, 0),
                       0x10 if c % 8 == 7 else 0) for c in range(47))
    seeds["outside_codes"] = b"\x00\x80" + b"".join(
        aievent_record(c, 0, 1, 2, 0, route, None, act=0x12, extra=(0, 0, c + 2 if c >= 0 else 0))
        for c in (-2, -1, 47, 48) for route in (0, 1, 2))
    seeds["each_flag"] = b"\x00\xc0" + b"".join(
        aievent_record(9, 1 << bit, 2, 2, 0, 0, (0.0, 20 * metre, eye), 30 * metre, act=0x10) for bit in range(11))
    seeds["visual_gunshot"] = b"\x02\xff" + aievent_record(39, 0x2C2, 2, 2, 2, 1, (0.0, 10 * metre, eye),
                                                           150 * metre, (0.0, -1, 0), 0x10)
    seeds["deleted_source"] = b"\x00\xff" + aievent_record(20, 0, 2, 3, 3, 0, (0.0, 0.0, 0.0), act=0x01) + \
        aievent_record(4, 0, 1, 0, 0, 0, None, act=0x50) + aievent_record(2, 0, 1, 0, 0, 0, None, act=0x80,
                                                                          extra=(2, 0, 0))
    seeds["full_step"] = b"\x00\xff" + b"".join(
        aievent_record(15 if i % 2 else 24, 0, 1, 2, 0, 0, (0.0, 4096.0 * i, eye)) for i in range(40)) + \
        aievent_record(4, 0, 1, 0, 0, 0, None, act=0x10)
    return seeds


def aiscript_record(which, count, args, how):
    """One 8-byte call record of fuzz_aiscript: the native (an index into the sorted AI
    native names), the argument count byte (0xE0 set: the registered count, else its low
    three bits), up to three (kind, value) argument pairs, and the run byte (0x80 a queued
    event, 0x40 priority 1, 0x20 one update after, the rest the event code mod 47); the
    third argument's value shares the run byte."""
    data = [which & 0xFF, count & 0xFF]
    for kind, value in args:
        data += [kind & 0xFF, value & 0xFF]
    data = (data + [0] * 8)[:7] + [how & 0xFF]
    return bytes(data)


def aiscript_seeds():
    """Call runs for fuzz_aiscript: the natives with their own argument counts in a
    gunshot's run, with three arguments of every kind in creation runs, with texts and
    constants at priority 1, and with no arguments for events of every code."""
    return {
        "registered_counts": b"".join(aiscript_record(i * 3, 0xE0, [(1, 40), (0, 2), (3, 1)], 0xA0 | 15)
                                      for i in range(48)),
        "wrong_counts": b"".join(aiscript_record(i * 3 + 1, 0x03, [(2, i), (1, 200), (4, 7)], 0x00)
                                 for i in range(48)),
        "texts_and_constants": b"".join(aiscript_record(i * 5, 0x02, [(2, 3), (5, 127)], 0x60 | (i % 47))
                                        for i in range(32)),
        "no_arguments": b"".join(aiscript_record(i * 7, 0x00, [], 0x80 | (i % 47)) for i in range(47)),
    }


def soldier_seeds():
    """Channel runs for fuzz_soldier (one step for each 63 bytes, a byte a channel as
    fuzz_humanplayer reads them; the first byte's lowest bit puts a rifle in hand): the
    sample drive files of the soldiers level (data/input patrol, soldier_kneel and
    soldier_fire, each line's channels for its steps, runs cut to 20 steps), a soldier
    standing still, and one given out-of-range activation and weapon ids."""
    seeds = {}
    for name in ("patrol", "soldier_kneel", "soldier_fire"):
        steps = []
        with open(os.path.join(ROOT, "data", "input", name + ".txt")) as f:
            for line in f:
                line = line.split("#", 1)[0].split()
                if not line:
                    continue
                vector = bytearray(63)
                for pair in line[1:]:
                    channel, value = pair.split("=")
                    vector[int(channel)] = player_channel_byte(float(value))
                steps.extend([bytes(vector)] * min(int(line[0]), 20))
        data = bytearray(b"".join(steps))
        data[0] |= 1
        seeds[name] = bytes(data)
    seeds["still"] = bytes(63) * 20
    odd = bytearray(63)
    odd[0] = 1
    odd[27] = 6  # a raw float from the next four bytes
    odd[28:32] = bytes([0x7F, 0x7F, 0xFF, 0xFF])
    odd[31] = 3  # weapon id -1
    seeds["odd_ids"] = bytes(odd) * 5
    return seeds


def humanplayerinput_seeds():
    """Playback files for fuzz_humanplayerinput: the sample recordings (the entry plays at
    most 64 records, so longer ones are cut there), a file ending in a cut record, and an
    empty one."""
    seeds = {}
    for name in ("walk", "jump", "crawl", "swim", "cycle"):
        data = read(os.path.join(ROOT, "data", "recordings", name + "_Human0_Mission0.bin"))
        seeds[name] = data[:64 * 252]
    walk = read(os.path.join(ROOT, "data", "recordings", "walk_Human0_Mission0.bin"))
    seeds["cut_record"] = walk[:2 * 252 + 100]
    seeds["empty"] = b""
    return seeds


def humanprobe_seeds():
    """Boxes and channel runs for fuzz_humanprobe: a count byte (1 + b % 4 boxes), five bytes
    a box (centre x and y, (b - 127.5) * 80 units; half sides 256 + 32 b; height
    2048 + 56 b, 4096 units a metre), the heading byte (0.0245 rad a step), then runs of
    three bytes (keys: 1 forwards, 2 backwards, 4 left, 8 right, 16 jump, 32 crouch,
    64 walk, 128 lie down; the turn, (b - 127.5) / 127.5; the length, 1 + b % 16)."""
    def box(x, y, half_x, half_y, height):
        return bytes([x, y, half_x, half_y, height])
    def run(keys, turn, steps):
        return bytes([keys, turn, steps - 1])
    return {
        # A 4 m wall 1.2 m to one side, the player running at it and along it.
        "wall": bytes([0]) + box(143, 128, 10, 60, 255) + bytes([0]) + run(1, 128, 16) + run(9, 128, 8),
        # A 0.5 m step the player runs and jumps onto.
        "step_jump": bytes([0]) + box(140, 128, 20, 40, 0) + bytes([0]) + run(1, 128, 6) + run(17, 128, 2)
        + run(1, 128, 16),
        # Two walls meeting in a corner, the player crouching into it.
        "corner_crouch": bytes([1]) + box(143, 128, 10, 60, 255) + box(128, 143, 60, 10, 255) + bytes([32])
        + run(33, 128, 12) + run(37, 128, 12),
        # Four pillars round the player, who turns and walks between them.
        "pillars_turn": bytes([3]) + box(140, 140, 8, 8, 120) + box(116, 140, 8, 8, 120) + box(140, 116, 8, 8, 120)
        + box(116, 116, 8, 8, 120) + bytes([64]) + run(1, 160, 8) + run(65, 90, 8) + run(2, 128, 8),
        # Lying down beside a box and crawling along it.
        "lie_crawl": bytes([0]) + box(138, 128, 8, 80, 60) + bytes([0]) + run(128, 128, 1) + run(0, 128, 8)
        + run(1, 128, 15),
    }



def radiocom_seeds():
    """fuzz_radiocom: a role byte (odd: the server, else client 1 + (byte >> 1) % 5), a team byte
    (two bits a player, ids 1 to 4), then steps: an operation byte (low three bits the kind,
    the rest the sender % 6) and its operands, words big-endian, texts ending in a zero byte."""
    def word(v):
        return struct.pack(">i", v)

    def steps(sender_base):
        out = b""
        out += bytes([1 | (1 << 3)]) + word(11)                    # broadcast 11 from player 1
        out += bytes([1 | (2 << 3)]) + word(51)                    # broadcast 51: refused
        out += bytes([0 | (sender_base << 3)]) + word(-1) + word(55) + word(0)
        out += bytes([2 | (0 << 3)]) + b"Say(-1,62,0)\0"           # "RadioCom_Say(-1,62,0)"
        out += bytes([3 | (4 << 3)]) + b"Broadcast(1,2)\0"
        out += bytes([4]) + b"go\x01 team\x7f\0"                  # said text with control bytes
        out += bytes([5]) + word(20) + bytes([5]) + word(49)        # slot texts
        out += bytes([6 | (0 << 3), 0, 1, 2])                       # objective won by player 2
        out += bytes([6 | (4 << 3), 1, 0, 0])                       # grenade of player 3
        out += bytes([7 | (3 << 3)]) + word(12) + bytes([0])        # player 2 says 12
        return out

    teams = 0x50  # players 1, 2 on team 0; 3, 4 on team 1
    return {"server": bytes([1, teams]) + steps(0), "client": bytes([0, teams]) + steps(0),
            "client_from_player": bytes([4, teams]) + steps(2)}


def activation_seeds():
    """Inputs for fuzz_activation: the object fields first (switch active, door flags and
    opening, a ladder's rung count as four bytes, the fence's two switches, the wire's six
    coordinates), then per step a choice byte (bits 0-2 the object, 3 use it, 4 the key now,
    5 the key in the last step, 6 from the ladder's top, 7 swimming), a GetActivate answer as
    four bytes and an end byte (1 ladder end, 2 fence end, 4 reset, 0xF0 a script id)."""
    def fields(locked, rungs, wire_rise):
        head = bytes([0, 0, 0, 1, 0, 0, 0, 0x0B if locked else 0x08, 0, 0, 0, 0]) + rungs.to_bytes(4, "big")
        head += bytes([0, 0, 0, 1, 0]) + bytes([0, 0, 0, 0, 0])
        return head + bytes([0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, wire_rise, 0, 0, 0, 0, 0, 0])
    def step(obj, use, now, last, answer=0, ends=0, top=0):
        choice = obj | (8 if use else 0) | (0x10 if now else 0) | (0x20 if last else 0) | (0x40 if top else 0)
        return bytes([choice]) + (answer & 0xFFFFFFFF).to_bytes(4, "big") + bytes([ends])
    seeds = {}
    seeds["switch_pressed_then_held"] = fields(0, 10, 0) + step(1, 1, 1, 0) + step(1, 1, 1, 1) * 3
    seeds["answers_each_type"] = fields(0, 10, 0) + b"".join(step(0, 1, 1, 0, t) for t in range(15))
    seeds["door_locked_pick"] = fields(1, 10, 0) + step(2, 1, 1, 1) + step(0, 0, 0, 0) * 5
    seeds["ladder_top_and_end"] = fields(0, 12, 0) + step(3, 1, 1, 0, top=1) + step(3, 0, 1, 1) * 4 + step(3, 0, 0, 0, ends=1)
    seeds["ladder_negative_rungs"] = fields(0, 0xFFFFFFF0, 0) + step(3, 1, 1, 0) + step(3, 0, 0, 0, ends=1)
    seeds["fence_climb_reset"] = fields(0, 10, 0) + step(4, 1, 1, 0) + step(4, 0, 0, 0) * 3 + step(4, 0, 0, 0, ends=4)
    seeds["wire_slide"] = fields(0, 10, 12) + step(5, 1, 1, 0) + step(5, 0, 1, 1) * 6 + step(5, 0, 1, 0)
    seeds["script_ids"] = fields(0, 10, 0) + step(0, 0, 0, 0, ends=0xF0) + bytes([0, 0, 0x10, 0])
    return seeds

def humantriggers_seeds():
    """Animation-trigger runs for fuzz_humantriggers: pairs of an event (0-2 foot step,
    3 body fall, 4 ladder step, 5 swim stroke, 6 body state: dead 1, running 2, pose
    (b >> 2) % 3, ladder 0x80; 7 wading depth int8 x 128 units; 8 ground object (b & 1);
    9 ground material (b & 1); 10 a restored foot-step counter) and its value."""
    on_ground = bytes([8, 1, 9, 1])
    return {
        "walk": on_ground + bytes([6, 0]) + bytes([0, 0]) * 20,
        "run_sequence": on_ground + bytes([6, 2]) + bytes([1, 0]) * 40,
        "crouch_walk": on_ground + bytes([6, 4]) + bytes([2, 0]) * 12,
        "wade_knee": on_ground + bytes([7, 16, 6, 2]) + bytes([0, 0]) * 12,
        "swim": bytes([7, 64, 8, 0]) + bytes([5, 0]) * 10,
        "ladder": on_ground + bytes([6, 0x80]) + bytes([4, 0]) * 12,
        "death_fall": on_ground + bytes([6, 2, 0, 0, 0, 0, 6, 1, 3, 0, 3, 0]),
        "restored_counter": on_ground + bytes([10, 40, 0, 0]) + bytes([0, 0]) * 4,
        "no_material": bytes([8, 1, 9, 0]) + bytes([0, 0]) * 6,
    }


def bombrecord_seeds():
    """Inputs of fuzz_bombrecord: a first byte (bits 0-1 the sender, bit 2 this machine is the
    server), then 136-byte BOMB records ('BOMB' little-endian, so the bytes read "BMOB"): a plant by
    client 3 standing in site 60 (its model name a device path the receivers must not use), the
    same followed by its defuse, a plant at a point in no site, and the server's relay at a client."""
    def record(client, site, defuse, position, model=b"REMOTE:elsewhere"):
        head = struct.pack("<IiiiI", 0x424F4D42, 77, client, site, defuse)
        name = model[:35].ljust(36, b"\0")
        frame = struct.pack("<9fi", 1, 0, 0, 0, 1, 0, 0, 0, 1, 0)
        return head + name + struct.pack("<3d", *position) + frame + struct.pack("<4f", 5.0, 90.0, 5.0, 15.0)
    inside = (0.0, 2048.0, 614.4)
    return {
        "plant": bytes([4 | 3]) + record(3, 60, 0, inside),
        "plant_defuse": bytes([4 | 3]) + record(3, 60, 0, inside) + record(3, 60, 1, inside),
        "plant_nowhere": bytes([4 | 3]) + record(3, 60, 0, (0.0, 409600.0, 0.0)),
        "relay_at_client": bytes([0]) + record(0, 61, 0, (40960.0, 0.0, 0.0), b"c4_world"),
    }


def weaponmsg_seeds(state_args):
    """Inputs of fuzz_weaponmsg: a first byte (bit 7 clear: a received message, bit 0 on the
    server, bit 1 from sender 2), the network prefix (sender and sequence) and a weapon message
    of client 1's handler (level id 77: item 0 the rifle, 1 the pistol, 2 the grenade); or
    0x80 and the arguments of the handler's saved state (written by the tool)."""
    def header(code, client=1, level=77, user=1, time=1000):
        return struct.pack("<4sIIIB3x", code[::-1], time, client, level, user)
    def received(pick, body, sender=1, sequence=5):
        return bytes([pick]) + struct.pack("<II", sender, sequence) + body
    fire = header(b"WSFR") + bytes([0, 0, 3, 0]) + struct.pack("<3f3f", 1.5, 2.0, 1.6, 0.0, 0.1, 1.57)
    release = header(b"WSRS") + struct.pack("<IbB6x", 0, 0, 0) + struct.pack("<3d3fI", 4096.0, 0.0, 6553.6,
                                                                               0.0, 0.3, 0.0, 12)
    reload = header(b"WSRL")
    zoom = header(b"WSZM") + struct.pack("<i", 1)
    activate = header(b"WSAT") + b"WEAPON_ID_FPISTOL".ljust(32, b"\0")
    seeds = {
        "server_fire": received(1, fire),
        "server_release": received(1, release),
        "server_reload": received(1, reload),
        "server_zoom": received(1, zoom),
        "server_activate": received(1, activate),
        "client_fire": received(0, fire),
        "server_fire_other_sender": received(3, fire, sender=2),
        "cut_fire": received(1, fire[:30]),
    }
    if state_args is not None:
        seeds["state_pistol"] = b"\x80" + state_args
    return seeds

def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--tool", help="tessavoor-tool to use (default: the first built one)")
    parser.add_argument("--out", default=os.path.join(ROOT, "fuzz", "corpus"))
    parser.add_argument("--dict-dir", default=os.path.join(ROOT, "fuzz"))
    options = parser.parse_args()
    tool = options.tool
    if tool is None:
        for build in ("build", "build-fuzz", "build-test"):
            candidate = os.path.join(ROOT, build, "bin", "tessavoor-tool")
            if os.path.exists(candidate):
                tool = candidate
                break
    if tool is None:
        sys.exit("make_fuzz_corpus: no tessavoor-tool built (run make build, or give --tool)")
    tool = os.path.abspath(tool)

    seeds = {}

    def add(entry, name, data):
        seeds.setdefault(entry, {})[name] = data

    with tempfile.TemporaryDirectory() as work:
        # The tool runs in the work folder as its game folder: its start-up loads the weapons there.
        shutil.copytree(os.path.join(ROOT, "data", "weapons"), os.path.join(work, "weapons"))
        # Archives of each format over the sample text and a small script.
        shutil.copy(os.path.join(ROOT, "data", "samples", "hello.txt"), os.path.join(work, "hello.txt"))
        with open(os.path.join(work, "assign.qsc"), "w") as f:
            f.write(SCRIPTS["assign"])
        for fmt in ("ires", "resource"):
            run_tool(tool, ["pack", "--format", fmt, "one.arc", "hello.txt"], work)
            one = read(os.path.join(work, "one.arc"))
            run_tool(tool, ["pack", "--format", fmt, "two.arc", "hello.txt", "LOCAL:s/assign.qsc=assign.qsc"], work)
            two = read(os.path.join(work, "two.arc"))
            if fmt == "ires":
                add("fuzz_ires", "one", one)
                add("fuzz_ires", "two", two)
                add("fuzz_kzff", "ires_one", one)
                add("fuzz_kzff", "ires_two", two)
            else:
                add("fuzz_resource_archive", "one", one[8:])  # the entry supplies the magic
                add("fuzz_resource_archive", "two", two[8:])
        add("fuzz_ires", "sample", read(os.path.join(ROOT, "data", "samples", "hello.ires")))

        # Scripts, their assembler text and compiled images.
        for name, source in SCRIPTS.items():
            add("fuzz_script", name, source.encode())
            add("fuzz_assembler", "src_" + name, b"\x01" + source.encode())
            path = os.path.join(work, name + ".qsc")
            with open(path, "w") as f:
                f.write(source)
            run_tool(tool, ["compile", name + ".qsc"], work)
            add("fuzz_assembler", "asm_" + name, b"\x00" + read(os.path.join(work, name + ".qas")))
            add("fuzz_qvm", "image_" + name, b"\x00" + read(os.path.join(work, name + ".qvm")))
        for name, source in INTERPRETED.items():
            add("fuzz_script", name, source.encode())
        add("fuzz_qvm", "material", b"\x00" + read(os.path.join(ROOT, "data", "material", "material.qvm")))

        # Save slots: header variants compiled as the writer compiles them.
        for name, text in SAVE_SLOTS.items():
            with open(os.path.join(work, "slot_" + name + ".qsc"), "w") as f:
                f.write(text)
            run_tool(tool, ["compile", "slot_" + name + ".qsc"], work)
            add("fuzz_savegame", name, read(os.path.join(work, "slot_" + name + ".qvm")))
        add("fuzz_savegame", "text", SAVE_SLOTS["valid"].encode())

        # Object files and state records.
        sample = read(os.path.join(ROOT, "data", "levels", "sample", "objects.qsc"))
        add("fuzz_objectfile", "sample", sample)
        add("fuzz_objectfile", "water_sample", read(os.path.join(ROOT, "data", "levels", "water", "objects.qsc")))
        add("fuzz_objectfile", "humanplayer", read(os.path.join(ROOT, "data", "humanplayer", "humanplayer.qsc")))
        # Doors, a trigger box, a terminal, a timed action, a switch and exploding crates with their expressions.
        add("fuzz_objectfile", "mission10", read(os.path.join(ROOT, "data", "missions", "m10", "objects.qsc")))
        # A camera, the alarm it raises, alarm lights, a generator, a radio and the sound objects.
        add("fuzz_objectfile", "mission11", read(os.path.join(ROOT, "data", "missions", "m11", "objects.qsc")))
        # A smoke emitter with every one of its parameters.
        add("fuzz_objectfile", "mission14", read(os.path.join(ROOT, "data", "missions", "m14", "objects.qsc")))
        add("fuzz_objectfile", "smoke", SMOKE_EMITTERS.encode())
        # A multiplayer mission: an objective, spawn areas per team with their spawn points and a map highlight.
        add("fuzz_objectfile", "mp01", read(os.path.join(ROOT, "data", "missions", "mp01", "objects.qsc")))
        # The AI settings: the sample file, and items whose "AI Type" names no slot.
        ai_settings = read(os.path.join(ROOT, "data", "common", "ai", "settings.qsc"))
        add("fuzz_objectfile", "aisettings", ai_settings)
        add("fuzz_objectfile", "aisettings_slots", AI_SETTINGS_SLOTS.encode())
        for name, data in playeraction_seeds().items():
            add("fuzz_playeraction", name, data)
        for entry, made in (("fuzz_humanplayer", humanplayer_seeds()),
                            ("fuzz_humanplayerinput", humanplayerinput_seeds()),
                            ("fuzz_soldier", soldier_seeds()),
                            ("fuzz_humanprobe", humanprobe_seeds()),
                            ("fuzz_humantriggers", humantriggers_seeds()),
                            ("fuzz_activation", activation_seeds())):
            for name, data in made.items():
                add(entry, name, data)
        # The weapon handler's saved state as the tool writes it (the sample pistol given
        # and drawn); the entry supplies the record's head up to the handler's own values.
        run_tool(tool, ["weapons", "--give", "WEAPON_ID_PISTOL", "--state", os.path.join(work, "weapons_state.qsc")],
                 os.path.join(ROOT, "data"))
        state = read(os.path.join(work, "weapons_state.qsc")).decode()
        head = re.match(r'DefineTaskState\(\d+, "WeaponHandler", ([^,]*, ){2}', state)
        state_args = state[head.end():].rstrip().rstrip(";").rstrip(")").encode() if head else None
        for name, data in weaponmsg_seeds(state_args).items():
            add("fuzz_weaponmsg", name, data)
        for name, data in bombrecord_seeds().items():
            add("fuzz_bombrecord", name, data)
        run_tool(tool, ["objects", os.path.join(ROOT, "data", "levels", "sample", "objects.qsc"), "again.qsc"], work)
        add("fuzz_objectfile", "sample_written", read(os.path.join(work, "again.qsc")))
        run_tool(tool, ["state", os.path.join(ROOT, "data", "levels", "sample", "objects.qsc"), "state.qsc"], work)
        add("fuzz_staterecord", "tool_state", read(os.path.join(work, "state.qsc")))
        for name, text in OBJECT_FILES.items():
            add("fuzz_objectfile", name, text.encode())
        for name, text in OVERLAY_HOLDERS.items():
            add("fuzz_objectfile", name, text.encode())
        for name, text in STATE_RECORDS.items():
            add("fuzz_staterecord", name, text.encode())
        add("fuzz_staterecord", "args", b"\x01" + b'7, Count(2), Name("n"), Pair(A(0), B(1))')

        # Mesh, shadow-volume and package files from the sample descriptions.
        for name in ("box0", "quad0", "skin0", "box0_sv"):
            run_tool(tool, ["makemesh", os.path.join(ROOT, "data", "common", "src", name + ".desc"), name + ".mef"],
                     work)
            add("fuzz_shadowvolume" if name.endswith("_sv") else "fuzz_mesh", name, read(os.path.join(work, name + ".mef")))
            if not name.endswith("_sv"):
                add("fuzz_d3dmesh", name, read(os.path.join(work, name + ".mef")))
        with open(os.path.join(work, "m.desc"), "w") as f:
            f.write("texture t\nmesh m\nshadow m\ngtt 0\ngtt 0x2000\nmodel m0 0 0 1\nmodel m1 0 1\nmodel m3 5\n")
        run_tool(tool, ["makemtp", "m.desc", "m.mtp"], work)
        package = read(os.path.join(work, "m.mtp"))
        for name in ("box0", "skin0"):
            add("fuzz_mtp", "package_" + name, struct.pack("<I", len(package)) + package +
                read(os.path.join(work, name + ".mef")))
            # The same inputs loaded twice and freed in each of the six orders.
            for order in range(6):
                add("fuzz_mtp_twice", "package_%s_order%d" % (name, order), bytes([order]) +
                    struct.pack("<I", len(package)) + package + read(os.path.join(work, name + ".mef")))
        new = read(os.path.join(ROOT, "data", "common", "new.mtp"))
        add("fuzz_mtp", "sample_new", struct.pack("<I", len(new)) + new)
        for order in range(6):
            add("fuzz_mtp_twice", "sample_new_order%d" % order, bytes([order]) + struct.pack("<I", len(new)) + new)

    # The player's damage: a DAMG report (code forced by op bit 4) of a shot on the head, a
    # landing's on the chest, and landings at 20 and 26.5 m/s (units per step, raw floats).
    def damg(damage, part, cause):
        return (b"DAMG"[::-1] + struct.pack("<ifiiii", 100, damage, part, cause, -1, 2) + b"\0" * 4 +
                struct.pack("<3d3fi", 1.0, 2.0, 3.0, 0.0, 1.0, 0.0, 7))
    land = lambda mps: bytes([3]) + struct.pack(">f", -mps * 4096.0 / 30.0)
    add("fuzz_playerdamage", "shot_head", b"\0" + bytes([4]) + damg(10.0, 16, 0))
    add("fuzz_playerdamage", "fall_report", b"\0" + bytes([4]) + damg(24.5, 13, 2))
    add("fuzz_playerdamage", "landings", b"\0" + land(20.0) + land(26.5) + land(16.5))
    add("fuzz_playerdamage", "hold_mode", b"\1" + bytes([4]) + damg(50.0, 13, 3) + land(30.0))

    # Collision sets: a square of two triangles under one root and under two
    # leaves, a cyclic tree, and segments across them.
    square = struct.pack("<6H", 0, 1, 2, 0, 0xFFFF, 0) + struct.pack("<6H", 1, 3, 2, 0, 0xFFFF, 0)
    corners = b"".join(struct.pack("<5f", x, y, 0.0, 0.0, 0.0) for x, y in ((-1000, -1000), (1000, -1000),
                                                                               (-1000, 1000), (1000, 1000)))
    surface = struct.pack("<hH", -1, 2)
    segments = struct.pack("<6h", -50, -50, 100, -50, -50, -100) + struct.pack("<6h", 10, 10, -100, 10, 10, 100)
    trees = {
        "root": struct.pack("<4f4H", 0, 0, 0, 1500, 0, 2, 0, 0),
        "leaves": struct.pack("<4f4H", 0, 0, 0, 1500, 0, 0, 1, 0) + struct.pack("<4f4H", 0, 0, 0, 1500, 0, 1, 0, 2) +
                  struct.pack("<4f4H", 0, 0, 0, 1500, 1, 1, 0, 0),
        "cycle": struct.pack("<4f4H", 0, 0, 0, 1500, 0, 0, 1, 0) + struct.pack("<4f4H", 0, 0, 0, 1500, 0, 2, 1, 1),
    }
    for name, tree in trees.items():
        add("fuzz_collision", name, struct.pack("<4H", 2, 4, len(tree) // 24, 1) + square + corners + surface +
            tree + segments)

    # Skins: bone count, child counts, triangle and vertex counts, triangles,
    # vertices (coordinates / 4, their bone), then turns with segments.
    def skin(tree, bones_of_vertices, turns):
        corners = [(-100, 0, 0), (100, 0, 0), (-100, 0, 400), (100, 0, 400)]
        out = struct.pack("<H", len(tree)) + bytes(tree) + struct.pack("<2H", 2, 4)
        out += struct.pack("<6H", 0, 1, 2, 0, 0xFFFF, 0) + struct.pack("<6H", 1, 3, 2, 0, 0xFFFF, 0)
        for (x, y, z), bone in zip(corners, bones_of_vertices):
            out += struct.pack("<3hB", x, y, z, bone) + bytes(13)
        for bone, angle in turns:
            out += bytes([bone, angle]) + struct.pack("<6h", -10, -500, 50, 10, 500, 60) + bytes(2)
        return out
    add("fuzz_skeleton", "walker", skin([2, 1, 0, 0], [0, 1, 2, 3], [(1, 10), (3, 40), (0, 0)]))
    add("fuzz_skeleton", "open_tree", skin([2, 0], [0, 1, 1, 0], [(1, 10)]))
    add("fuzz_skeleton", "missing_bone", skin([0], [0, 0, 7, 0], [(0, 5)]))

    for i, line in enumerate(CONSOLE_LINES):
        add("fuzz_console", "line%d" % i, line.encode())
    # Typed keys: a byte at or above 0xf0 is Escape, the arrows, Delete,
    # Enter or Backspace (bit 3 adds Alt); others are characters.
    for i, keys in enumerate([b"splitv\rgrow 3\rkill\r", b"split\r\xfc\xf9shrink 50\rz\rlist\r",
                              b"setid\rsetid 99\rab\xf2\xf5\xf7\xf1\xf4\r", b"x" * 200 + b"\r\xf1\xf1\xf0"]):
        add("fuzz_consolewindow", "keys%d" % i, keys)
    # An editing input box: limit + 8, a second limit byte, hidden, numeric;
    # then bursts (count - 1, codes): 0xf0 and above are the editing keys
    # (0xf4 Backspace, 0xf6 Enter, 0xf7 Escape, 0xf8 Home), 0xef quotes a byte.
    for i, keys in enumerate([bytes([28, 1, 0, 0, 6]) + b"Mara Qu" + bytes([2]) + b"ill" + bytes([0, 0xf6]),
                              bytes([28, 1, 0, 1, 7]) + b'12.5-a"Z' + bytes([0, 0xf6]),
                              bytes([28, 1, 1, 0, 6]) + b"abcdefg" + bytes([7, 0xf8, 0xf4, 0xf5, 0xf0, 0xf1, 0xf9, 0xf7, 0xfa]),
                              bytes([0, 0, 40, 0, 0]) + (bytes([7]) + b"x" * 8) * 40 + bytes([3, 0xef, 0xe9, 0xef, 0x80])]):
        add("fuzz_inputbox", "keys%d" % i, keys)
    # Saved debug consoles: a split tree, and damaged ones.
    for i, text in enumerate([
            'Task_DeclareParameters("DebugConsoleWindow", "Console ID", "Int32", "isVerticalSplit", "bool8");\n'
            'Task_New(-1, "DebugConsoleTask", "",\n  Task_New(-1, "DebugConsoleWindow", "", 1, TRUE,\n'
            '    Task_New(-1, "DebugConsoleWindow", "", 1, FALSE),\n    Task_New(-1, "DebugConsoleWindow", "", 1, FALSE)));\n',
            'Task_New(-1, "NoSuchConsole", "");\n',
            'Task_DeclareParameters("DebugConsoleTask", "Visible", "bool8");\nTask_New(-1, "DebugConsoleTask", "");\n']):
        add("fuzz_consolestate", "state%d" % i, text.encode())
    for i, line in enumerate(COMMAND_LINES):
        add("fuzz_commandline", "line%d" % i, line.encode())
    # Language tables: the sample ones, and lines of every kind the reader refuses.
    for language in ("ENGLISH", "GERMAN", "FRENCH", "SPANISH"):
        for table in ("menusystem", "missions"):
            add("fuzz_langtable", "%s_%s" % (language.lower(), table),
                read(os.path.join(ROOT, "data", "language", "src", language, table + ".txt")))
    for i, text in enumerate([
            b"\xef\xbb\xbf# bom\r\nYes = Ja\r\n\r\nBlanks = \\s two\\s\n",
            b"Escapes = a\\nb\\tc\\\\d\\x41\\xe9\nmp/OFF = Aus\n",
            b"Yes = Ja\nyes = ja\n", b"no equals\n", b" = empty key\n", b"a = \\q\n", b"a = x\\\n",
            b"a = \\x0\n", b"a = \xe2\x82\xac\n", b"a = \xfc\n", b"a = \x01\n", b"a\\b = x\n", b"a//b = x\n",
            b"../up = x\n", b"k" * 256 + b" = x\n", b"a = 1\nb\x00 = 2\n"]):
        add("fuzz_langtable", "line%d" % i, text)
    for i, text in enumerate(LEVEL_EXPRESSIONS):
        add("fuzz_levelexpr", "expr%d" % i, text.encode())
    for i, text in enumerate(PARAM_ARGS):  # the first byte picks the field whose round trip is checked
        for field in range(0, 48, 6):
            add("fuzz_params", "args%d_field%d" % (i, field + i), bytes([field + i]) + text.encode())
    # Field 30 is AnimData, the last type the entry reads: a keyframe list's round trip.
    add("fuzz_params", "animdata", bytes([30]) + b"4, 32, 2, 0, 1E999, 1, -0.5, 33, 0")
    for i, data in enumerate(PATTERNS):
        add("fuzz_pattern", "pattern%d" % i, data)
    for i, data in enumerate(TELNET):
        add("fuzz_telnet_line", "session%d" % i, data)
    add("fuzz_mapfile", "map", mapfile_seed())
    for name, data in anim_seeds().items():
        add("fuzz_anim", name, data)
    for name, data in animstream_seeds().items():
        add("fuzz_animstream", name, data)
    for name, data in bsp_seeds().items():
        add("fuzz_bsp", name, data)
    for name, data in cubeworld_seeds().items():
        add("fuzz_cubeworld", name, data)
    for name, data in patrolpath_seeds().items():
        add("fuzz_patrolpath", name, data)
    for name, data in hilightids_seeds().items():
        add("fuzz_hilightids", name, data)
    for name, data in statusmessage_seeds().items():
        add("fuzz_statusmessage", name, data)
    for name, data in radiocom_seeds().items():
        add("fuzz_radiocom", name, data)
    for name, data in aievent_seeds().items():
        add("fuzz_aievent", name, data)
    for name, data in aiscript_seeds().items():
        add("fuzz_aiscript", name, data)
    for name, data in gunshot_seeds().items():
        add("fuzz_gunshot", name, data)
    for name, data in splineobj_seeds().items():
        add("fuzz_splineobj", name, data)
    for name, data in splinesegment_seeds().items():
        add("fuzz_splinesegment", name, data)
    for name, data in terraingrid_seeds().items():
        add("fuzz_terraingrid", name, data)
    for name, data in forest_seeds().items():
        add("fuzz_forest", name, data)
    for name, data in menus_seeds().items():
        add("fuzz_menus", name, data)
    for name, data in pickupwire_seeds().items():
        add("fuzz_pickupwire", name, data)
    for name, data in chargeitem_seeds().items():
        add("fuzz_chargeitem", name, data)
    for name, data in gameitems_seeds().items():
        add("fuzz_gameitems", name, data)
    for name, data in netpose_seeds().items():
        add("fuzz_netpose", name, data)
    for name, data in tileterrain_seeds().items():
        add("fuzz_tileterrain", name, data)
    for name, data in olm_seeds().items():
        add("fuzz_olm", name, data)
    add("fuzz_definitions", "material", read(os.path.join(ROOT, "data", "material", "material.qsc")))
    add("fuzz_definitions", "box", read(os.path.join(ROOT, "data", "physicsobj", "box.qsc")))
    # The entry names its grenade type 4 and the explosion kinds by number.
    grenades = read(os.path.join(ROOT, "data", "physicsobj", "grenade.qsc"))
    for name, value in ((b"TASKTYPE_GRENADE", b"4"), (b"GRENADE_EXPLOSIONTYPE_NORMAL", b"0"),
                        (b"GRENADE_EXPLOSIONTYPE_FLASHBANG", b"1"), (b"GRENADE_EXPLOSIONTYPE_SMOKE", b"2")):
        grenades = grenades.replace(name, value)
    add("fuzz_definitions", "grenade", grenades)
    for name, data in grenadeupdate_seeds().items():
        add("fuzz_grenadeupdate", name, data)
    add("fuzz_definitions", "magic",
        b'DefineMagicObj("lamp", "post", 3, 0.5, 1, 4);\nDefineMagicObj("lamp", "bulb", 0);\n')
    add("fuzz_magicobjconfig", "sample", read(os.path.join(ROOT, "data", "magicobjconfig.qsc")))
    add("fuzz_magicobjconfig", "empty", b"")
    for entry, made in (("fuzz_sound_riff", sound_riff_seeds()), ("fuzz_sound_kzsf", sound_kzsf_seeds()),
                        ("fuzz_sound_mp3", sound_mp3_seeds())):
        for name, data in made.items():
            add(entry, name, data)
    # The streamed reader: the same files behind a byte choosing the read size (1 byte, 3 bytes).
    for name, data in sound_mp3_seeds().items():
        for piece in (0, 1):
            add("fuzz_sound_mp3stream", "%s_%d" % (name, piece), bytes([piece]) + data)
    # The stream refill: a byte choosing the codec (bit 0: MP3) and looping (bit 1), then the file.
    for name, data in sound_riff_seeds().items():
        for mode in (0, 2):
            add("fuzz_sound_stream", "wav_%s_%d" % (name, mode), bytes([mode]) + data)
    for name, data in sound_mp3_seeds().items():
        for mode in (1, 3):
            add("fuzz_sound_stream", "mp3_%s_%d" % (name, mode), bytes([mode]) + data)
    # A sound folder's archive: members as a name index, a length and the bytes.
    def folder_member(index, data):
        return bytes([index, len(data)]) + data
    add("fuzz_sound_folder", "lists", folder_member(0, struct.pack("<4i", 1, 2, 3, -4))
        + folder_member(3, struct.pack("<2i", 7, 8)) + folder_member(1, struct.pack("<i", 9)))
    add("fuzz_sound_folder", "samples", folder_member(5, kzsf_image(1, 16, 1, 22050, 32)[:255])
        + folder_member(6, sound_mp3_seeds()["mpeg2_joint"][:255]) + folder_member(9, b"notes"))
    add("fuzz_sound_folder", "odd", folder_member(4, b"abc") + folder_member(11, b"x" * 8)
        + folder_member(13, b"12345"))
    add("fuzz_animtrigger", "two_rows", b'DefineAnimTrigger(5, 1, 3, 2.5, "step");\nDefineAnimTrigger(6, 0);\n')
    add("fuzz_animtrigger", "nested", b'DefineAnimTrigger(7, 1, DefineAnimTrigger(8, 1, 1, 2, "in"), 0.5, "out");\n')
    add("fuzz_animtrigger", "full", b'for (i = 0; i < 300; i = i + 1) { DefineAnimTrigger(i, 1, i, i, "x"); }\n')
    add("fuzz_animtrigger", "errors", b"DefineAnimTrigger(1);\nDefineAnimTrigger(2, 99999, 1);\n")
    add("fuzz_telnet_settings", "full", b"# telnet\nuser admin\npassword secret123\nport 2323\nbind 0.0.0.0\n"
        b"login_timeout 60\nidle_timeout 1800\nsend_timeout 10\n")
    add("fuzz_telnet_settings", "unknown", b"password=oops\n")
    add("fuzz_telnet_settings", "badport", b"password x\nport 70000\n")
    add("fuzz_telnet_settings", "nopassword", b"// no password\nuser a\n\r\n")
    add("fuzz_telnet_settings", "badsend", b"user a\npassword b\nsend_timeout 0\n")
    add("fuzz_sound_scripts", "sample", read(os.path.join(ROOT, "data", "common", "sounds", "sounds.qsc")))
    for name, text in SOUND_SCRIPTS.items():
        add("fuzz_sound_scripts", name, text.encode())
    # Definition trees are read from bytes: a few fixed patterns to start from.
    add("fuzz_sound_save", "sounds", bytes(range(256)) * 2)
    add("fuzz_sound_save", "groups", bytes([3, 5, ord("g"), ord("r"), ord("o"), ord("u"), ord("p"), 3]) * 16)
    add("fuzz_sound_save", "quotes", b'\x00\x04a"\\b' + bytes([0x3f, 0x80, 0, 0]) * 12)
    # A position packet: widths 5, 30, 32, 9, then three words.
    # Portal clipper: three camera-space vertices, then a portal count and the
    # PORT, PTFC and PTVX tables in equal thirds (36 bytes each here).
    def portal_tables(count, record, triangle):
        port = struct.pack("<5i", *record).ljust(36, b"\0")
        ptfc = struct.pack("<3i", *triangle).ljust(36, b"\0")
        ptvx = struct.pack("<9f", 0, 0, 0, 4096, 0, 0, 0, 4096, 0)
        return struct.pack("<H", count) + port + ptfc + ptvx
    inside = struct.pack("<9f", -100, -100, 1000, 100, -100, 1000, 0, 100, 1000)
    across = struct.pack("<9f", -5000, 0, 1000, 100, 50, 1000, 0, 0, -1000)
    add("fuzz_portalclip", "inside", inside + portal_tables(1, (0, 3, 0, 1, 5), (0, 1, 2)))
    add("fuzz_portalclip", "across", across + portal_tables(2, (0, 3, 0, 1, 64), (0, 1, 7)))
    add("fuzz_bitstream", "positions", bytes([4, 5, 30, 32, 9]) + bytes(range(1, 13)))
    add("fuzz_bitstream", "hostile", bytes([3, 0, 0xff, 33]) + bytes(8))
    # Spline path nodes for the guide: x, y, z, tangent scales, speed, a spare byte, the free flag.
    def path_node(x, y, z, scale, speed, free=0):
        return struct.pack("<hhhBBbBB", x, y, z, scale, scale, speed, 0, free)
    add("fuzz_splinepath", "four", bytes([4, 0, 128, 64]) + path_node(0, 0, 0, 64, 9) + path_node(64, 0, 0, 64, 9)
        + path_node(128, 64, 0, 64, 18) + path_node(192, 64, 32, 64, 18))
    add("fuzz_splinepath", "coincident", bytes([5, 1, 0, 255]) + path_node(0, 0, 0, 0, 9) * 3
        + path_node(64, 0, 0, 0, 9) * 2)
    # Graph files: mission 5's sample (current form) and a small file of the older, unnamed form.
    with open(os.path.join(ROOT, "data", "missions", "m05", "graphs", "graph5.dat"), "rb") as f:
        add("fuzz_graphfile", "mission5", f.read())
    def typed_int(v):
        return b"\x05" + struct.pack("<i", v)
    def typed_text(t):
        return b"\x09" + bytes([len(t) + 1]) + t + b"\0"
    older = typed_int(2) + typed_int(10) + typed_int(1)
    older += typed_int(0) + b"\x08" + struct.pack("<3d", 0, 0, 0) + b"\x06" + struct.pack("<f", 0) \
        + b"\x06" + struct.pack("<f", 1) + typed_text(b"NODECRITERIA_DOOR")
    older += typed_int(4) + b"\x08" + struct.pack("<3d", 4096, 0, 0) + b"\x06" + struct.pack("<f", 0) \
        + b"\x06" + struct.pack("<f", 1) + b"\x06" + struct.pack("<f", 9) + typed_int(-1) + typed_text(b"0")
    older += typed_int(0) + typed_int(4) + typed_int(0)
    add("fuzz_graphfile", "older", older)
    # Bullet-impact effect arguments of a material: the sample's concrete and glass, names past
    # their fields, too few arguments, numbers where names go.
    add("fuzz_gunshoteffect", "concrete", b'1, 1, "hole_concrete.tex", "hole_concrete.tex", 0.05, "1009_01_1"')
    add("fuzz_gunshoteffect", "glass", b'0, 0, "hole_glass.tex", "hole_glass.tex", 0.06, ""')
    add("fuzz_gunshoteffect", "long", b'0, 1, "' + b"x" * 40 + b'", "hole.tex", 0.1, "' + b"y" * 40 + b'"')
    add("fuzz_gunshoteffect", "short", b"1, 1")
    add("fuzz_gunshoteffect", "numbers", b"1, 1, 2, 3, 4, 5")
    # Path-search graphs: count, start, goal, budget; per node x, y, criteria, occupancy; per link two nodes.
    def graph_node(x, y, criteria=0, occupancy=0):
        return struct.pack("<hhBB", x, y, criteria, occupancy)
    diamond = bytes([4, 0, 3, 0]) + graph_node(0, 0) + graph_node(64, 64) + graph_node(64, -64) + graph_node(128, 0)
    add("fuzz_pathsearch", "diamond", diamond + bytes([0, 1, 0, 2, 1, 3, 2, 3]))
    chain = bytes([6, 0, 5, 2]) + b"".join(graph_node(64 * i, 0, 1 if i == 2 else 0, 20 if i == 3 else 0)
                                           for i in range(6))
    add("fuzz_pathsearch", "budget", chain + bytes([0, 1, 1, 2, 2, 3, 3, 4, 4, 5, 1, 4, 0, 0]))
    # Water maps: byte 0 a body id, a 16-byte plain map file and a 16-byte
    # resource list (neither ended within its field), then 255-byte entry cells.
    def water_fields(body, plain, numbers):
        return bytes([body & 0xff]) + plain.ljust(16, b"\0")[:16] + numbers.ljust(16, b"\0")[:16]
    def water_cell(name):
        return name.ljust(255, b"\0")[:255]
    add("fuzz_waterenvmap", "list", b"7 12")
    add("fuzz_waterenvmap", "list_hostile", b" -7 +12 99999999999 3x 4")
    add("fuzz_waterenvmap", "body3", water_fields(3, b"sea", b"7 12")
        + water_cell(b"MISSION:envmaps/cubemap_3_007_0.bmp") + water_cell(b"MISSION:envmaps/sea.bmp"))
    add("fuzz_waterenvmap", "full_fields", water_fields(0xfd, b"0123456789abcdef", b"1 2 3 4 5 6 7 8 9")
        + b"MISSION:" * 40)
    add("fuzz_dem", "small", bytes([3]) + read(os.path.join(ROOT, "tests", "environment", "fixtures", "small.dem")))
    # Discard meshes: the rectangle (units of 4), then areas as two triangles each (signed units of 4).
    def areas(*squares):
        out = struct.pack("<2H", 2000, 2000)
        for x, y, r in squares:
            out += struct.pack("<6h", x + r, y + r, x - r, y + r, x + r, y - r)
            out += struct.pack("<6h", x - r, y + r, x + r, y - r, x - r, y - r)
        return out
    add("fuzz_discardmesh", "one_area", areas((0, 0, 100)))
    add("fuzz_discardmesh", "touching_areas", areas((0, 0, 100), (200, 0, 100), (-500, 400, 50)))
    add("fuzz_discardmesh", "overlapping_areas", areas((0, 0, 100), (50, 50, 100)))
    add("fuzz_lz", "text", read(os.path.join(ROOT, "data", "samples", "hello.txt")) * 4)
    add("fuzz_lz", "script", SCRIPTS["loops"].encode())
    for name, data in netscan_seeds().items():
        add("fuzz_netscan", name, data)
    for name, data in netmessage_seeds().items():
        add("fuzz_netmessage", name, data)
    dispatch_server, dispatch_client = netdispatch_seeds()
    for name, data in dispatch_server.items():
        add("fuzz_netserver", name, data)
    for name, data in dispatch_client.items():
        add("fuzz_netclient", name, data)
    # Network configuration files: settings of each kind, comments, a long
    # name, refused texts, later lines winning.
    add("fuzz_netconfig", "settings", b"//  comment\r\n//\r\nlo svname(\"Harbour Server\");\r\n"
        b"lo svoggyjack(\"\");\r\nlo svport 26001\r\nlo maxplayers 40\r\nlo teamdamage 1\r\n"
        b"lo bandwidth 5000\r\nlo playername(\"Velko\");\r\nlo choke 8\r\n")
    add("fuzz_netconfig", "bad_lines", b"lo svname(\"a\\\"b\");\nlo svport port\nlo\n/lo svport 1\n"
        b"lo nosuchkey 3\nlo svport 1 2 3\nsv svport 4\nlo svname(\"" + b"n" * 63 + b"\");\n")
    client_codes = ["PING", "PONG", "SETT", "CHAT", "SPEC", "SPWN", "KILL", "DAMG", "EQUI", "PICK", "DROP", "ACTI",
                    "OBJT", "UPGR", "FIRE", "RELEASE"]
    for name, data in game_message_seeds(client_codes, [0, 3, 5]).items():
        add("fuzz_networkclient", name, data)
    server_codes = ["PING", "PONG", "OBJT", "SPWN", "SPEC", "ACTI", "CHAT", "SETT", "DAMG", "KILL", "RQSW", "RQPU",
                    "RQDR", "FIRE", "RELEASE", "RELOAD", "ZOOM", "ACTIVATE"]
    for name, data in game_message_seeds(server_codes, [0, 3, 5, 9]).items():
        add("fuzz_netserverlogic", name, data)
    for name, data in humanremote_seeds().items():
        add("fuzz_humanremote", name, data)
    for name, data in glasscontainer_seeds().items():
        add("fuzz_glasscontainer", name, data)
    for name, data in textscroller_seeds().items():
        add("fuzz_textscroller", name, data)
    for name, data in serverlist_seeds().items():
        add("fuzz_serverlist", name, data)
    for name, data in spybrowser_seeds().items():
        add("fuzz_spybrowser", name, data)
    for name, data in columnview_seeds().items():
        add("fuzz_columnview", name, data)
    command_lists, consoled_runs = remoteconsole_seeds()
    for name, data in command_lists.items():
        add("fuzz_netcommand", name, data)
    for name, data in consoled_runs.items():
        add("fuzz_consoled", name, data)

    # Texture files, images and Targa files of the sample data.
    textures = os.path.join(ROOT, "data", "common", "textures")
    for selector, name in ((0, "checker.tex"), (0, "bands.tex"), (0, "cutout.tex"), (1, "icons.spr"), (1, "tiles.spr"),
                           (2, "icons.spr"), (2, "tiles.spr"), (3, "bands.pal")):
        add("fuzz_texture_files", "%d_%s" % (selector, name), bytes([selector]) + read(os.path.join(textures, name)))
    add("fuzz_texture_files", "5_glowsprite.tga", bytes([5]) + read(os.path.join(textures, "src", "glowsprite.tga")))
    # A texture of kind 11 and a single-frame sprite as the tool writes them,
    # and a single frame of 8-bit pixels with the sample palette as its block.
    with tempfile.TemporaryDirectory() as work:
        shutil.copytree(os.path.join(ROOT, "data", "weapons"), os.path.join(work, "weapons"))
        cutout = os.path.join(textures, "src", "cutout.png")
        run_tool(tool, ["maketex", cutout, "chunk.tex", "--kind", "11", "--format", "2"], work)
        run_tool(tool, ["makesprite", "single.spr", cutout, "--kind", "1"], work)
        add("fuzz_texture_files", "0_chunk.tex", bytes([0]) + read(os.path.join(work, "chunk.tex")))
        add("fuzz_texture_files", "2_single.spr", bytes([2]) + read(os.path.join(work, "single.spr")))
    indices = bytes([1, 2, 3, 4] * 4)
    single = b"QIMG" + struct.pack("<IIIIHHHH", 1, 0, 28 + len(indices), 0, 0, 4, 4, 4) + indices
    add("fuzz_texture_files", "2_single_palette.spr", bytes([2]) + single + read(os.path.join(textures, "bands.pal")))
    for name, data in list_entry_seeds().items():
        add("fuzz_texture_files", name, data)
    # The weapon definitions: the sample's ammunition and weapons files joined
    # by a zero byte, and the weapons file alone (beside the entry's own ammunition).
    weapons = os.path.join(ROOT, "data", "weapons")
    add("fuzz_weapondefs", "sample", read(os.path.join(weapons, "ammo.qsc")) + b"\0"
        + read(os.path.join(weapons, "weapon.qsc")))
    add("fuzz_weapondefs", "sample_weapons", read(os.path.join(weapons, "weapon.qsc")))
    for name, data in laser_weapon_seeds().items():
        add("fuzz_weapondefs", name, data)
    # A 40 mm launcher: a barrel whose projectile is the impact grenade, with its model and blast
    # as tag items under the barrel (beside the entry's own ammunition).
    add("fuzz_weapondefs", "impact_grenade",
        b'Task_DeclareParameters("TagItemReal32", "Name", "String256", "Value", "Real32");\n'
        b'Task_DeclareParameters("TagItemString256", "Name", "String256", "Value", "String256");\n'
        b'Task_DeclareParameters("WeaponType", "Weapon ID", "String32", "Weapon Type", "EnumInt32",\n'
        b'  "Primary Fire TaskType", "EnumInt32");\n'
        b'Task_DeclareParameters("WeaponTypeParameterContainer", "Parameter ID", "Int32");\n'
        b'Task_DeclareParameters("Gun", "AmmoType ID", "EnumInt32", "Rounds Per Minute", "Int32",\n'
        b'  "Muzzle Velocity (m/s)", "Real32", "Projectile TaskType", "EnumInt32");\n'
        b'Task_New(-1, "WeaponType", "Grenade launcher", "WEAPON_ID_GRENADELAUNCHER", WEAPONTYPE_GUN, TASKTYPE_GUN,\n'
        b'  Task_New(-1, "WeaponTypeParameterContainer", "", 0,\n'
        b'    Task_New(-1, "Gun", "Launcher barrel", AMMO_ID_556X45, 6, 76.0, TASKTYPE_IMPACTGRENADE,\n'
        b'      Task_New(-1, "TagItemString256", "", "Model Name", "grenade40_world"),\n'
        b'      Task_New(-1, "TagItemReal32", "", "Explosion Damage", 0.9),\n'
        b'      Task_New(-1, "TagItemReal32", "", "Explosion Radius", 10.0))));\n')
    for name, text in ZOOM_WEAPONS.items():
        add("fuzz_weapondefs", name, text.encode())
    add("fuzz_font", "font3", read(os.path.join(ROOT, "data", "common", "fonts", "font3.fnt")))
    add("fuzz_tga", "glowsprite_rle", read(os.path.join(textures, "src", "glowsprite.tga")))
    add("fuzz_tga", "mapped_interleaved", bytes([0, 1, 1, 0, 0, 2, 0, 24, 0, 0, 0, 0, 2, 0, 3, 0, 8, 0x60])
        + bytes([10, 20, 30, 40, 50, 60]) + bytes([0, 1, 1, 0, 0, 1]))
    for name in ("checker.png", "cutout.png", "bands.png"):
        add("fuzz_image_png", name, read(os.path.join(textures, "src", name)))
    add("fuzz_image_bmp", "stone.bmp", read(os.path.join(textures, "src", "stone.bmp")))
    add("fuzz_image_jpeg", "grey16", jpeg_seed())
    add("fuzz_image_jpeg", "grey8x24", jpeg_seed(8, 24))
    # The video layer: the sample clip cut short (a shorter input decodes sooner; 40 frames
    # carry more than the second of sound the player buffers ahead), cut off mid-stream, and
    # its header alone; and a short cut whose frames carry no size of their own (their size
    # headers made user data), so that they decode at the 1x120 its stream header declares.
    clip = read(os.path.join(ROOT, "data", "screens", "intro", "sample.avi"))
    long_cut = short_clip(clip, 40)
    add("fuzz_video", "sample_short2", short_clip(clip, 2))
    add("fuzz_video", "sample_short", short_clip(clip, 12))
    add("fuzz_video", "sample_short40", long_cut)
    add("fuzz_video", "sample_short40_cut", long_cut[:len(long_cut) * 2 // 3])
    add("fuzz_video", "sample_header", clip[:4096])
    sizeless = bytearray(short_clip(clip, 12))
    struct.pack_into("<ii", sizeless, sizeless.find(b"strf") + 12, 1, 120)
    add("fuzz_video", "sizeless_1x120", bytes(sizeless.replace(b"\0\0\1\x20", b"\0\0\1\xb2")))

    # Inputs the entries found that once went wrong, kept as seeds: fuzz/finds/<entry>/<name>.
    finds = os.path.join(ROOT, "fuzz", "finds")
    for entry in sorted(os.listdir(finds)) if os.path.isdir(finds) else []:
        for name in sorted(os.listdir(os.path.join(finds, entry))):
            add(entry, name, read(os.path.join(finds, entry, name)))

    for entry, files in seeds.items():
        folder = os.path.join(options.out, entry)
        if os.path.isdir(folder):
            shutil.rmtree(folder)
        os.makedirs(folder)
        for name, data in files.items():
            with open(os.path.join(folder, name), "wb") as f:
                f.write(data)
    for entry, (comment, words) in DICTIONARIES.items():
        with open(os.path.join(options.dict_dir, entry + ".dict"), "w") as f:
            f.write(dictionary_text(comment, words))
    total = sum(len(d) for files in seeds.values() for d in files.values())
    print("make_fuzz_corpus: %d seeds, %d bytes, in %s" % (sum(len(f) for f in seeds.values()), total, options.out))


if __name__ == "__main__":
    main()
