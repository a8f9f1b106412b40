#!/usr/bin/env python3
"""Fails when a file under tests/ or bench/ calls a row of the program's
start-up lists itself instead of starting the engine through the harness
(tests/harness/engine_start.h).

The rows are read from the lists' source text in app/*.cpp: every array of
StepListRow or AppStep rows, both the call that runs a row and the call that
undoes it. Each call found elsewhere is named by file and line.

Usage: startup_rows_grep.py SOURCE_DIR
"""
import os
import re
import sys

# Tests of a row's own function, which call it to see what it does; a
# start-up through the harness would hide the call under test.
EXCEPTIONS = {
    ("tests/core/test_mem.cpp", "Mem_Init"): "tests the memory manager's own start and release",
    ("tests/core/test_mem.cpp", "Mem_FreeAll"): "tests the memory manager's own start and release",
    ("tests/core/test_math.cpp", "Math_InitTables"): "tests the math tables the call builds",
    ("tests/core/test_timer.cpp", "Timer_Init"): "tests the timer's own start (the clock it resets)",
    ("tests/core/test_crash.cpp", "MapFile_Init"): "tests the map file's loading",
    ("tests/core/test_crash.cpp", "MapFile_Free"): "tests the map file's loading",
    ("tests/core/test_pc_error.cpp", "WarningLog_Init"): "tests the warning log itself",
    ("tests/core/test_pc_error.cpp", "WarningLog_Write"): "tests the warning log itself",
    ("tests/core/test_resource.cpp", "WarningLog_Write"): "checks what the warning log's writing reports",
    ("tests/core/test_app.cpp", "App_ClearActivationCallback"): "tests the activation callback itself",
    ("tests/core/test_diagnostics.cpp", "Diag_InstallScriptHandlers"): "tests the script handlers it installs",
    ("tests/render/test_rendermode.cpp", "RenderMode_Reset"): "tests the render modes' reset itself",
    ("tests/render/test_rendermode.cpp", "RenderScratch_Quit"): "tests the scratch memory's release",
    ("tests/render/test_display.cpp", "Display_Init"): "tests that a second opening of the display is fatal",
    ("tests/script/test_script_lexer.cpp", "Script_Init"): "tests the script symbols' start-up",
    ("tests/script/test_script_symbols.cpp", "Script_Init"): "tests the script symbols' start-up",
    ("tests/world/test_tasktypes.cpp", "TaskTypes_RegisterAll"): "tests the task-type list's walk itself",
    ("tests/world/test_tasktypes.cpp", "TaskTypes_UnregisterAll"): "tests the task-type list's walk itself",
    ("tests/render/test_draw3d.cpp", "QVertex_Init"): "tests what the vertex queue's start installs",
    ("tests/render/test_draw3d.cpp", "QVertex_Quit"): "tests that the vertex queue's release frees its ids",
    ("tests/core/test_input.cpp", "DirectInput_Init"): "tests the input layer's own start and release",
    ("tests/core/test_input.cpp", "DirectInput_Shutdown"): "tests the input layer's own start and release",
    ("tests/core/test_input.cpp", "Mouse_Create"): "tests the mouse's own start and release",
    ("tests/core/test_input.cpp", "Mouse_Release"): "tests the mouse's own start and release",
    ("tests/core/test_input.cpp", "Joystick_InitAll"): "tests how the joysticks present are taken",
    ("tests/core/test_input.cpp", "Joystick_ReleaseAll"): "tests how the joysticks present are taken",
    ("tests/core/test_inputport.cpp", "Joystick_InitAll"): "takes a joystick plugged in during the test",
    ("tests/sound/test_sound_driver.cpp", "Sound_Startup"): "tests the sound layer's own start and shutdown",
    ("tests/sound/test_sound_driver.cpp", "Sound_Shutdown"): "tests the sound layer's own start and shutdown",
    ("tests/script/test_textinput.cpp", "TextInput_Init"): "tests the text input's own start and release",
    ("tests/script/test_textinput.cpp", "TextInput_Quit"): "tests the text input's own start and release",
    ("tests/core/test_registration.cpp", "Mem_Init"): "tests the start-up lists' walk, from memory up",
    ("tests/core/test_registration.cpp", "Mem_FreeAll"): "counts the blocks the lists' walk leaves, from none",
    ("tests/render/test_renderobjects.cpp", "Mem_FreeAll"): "counts the blocks the render-object list leaves, from none",
    ("tests/world/test_tasktypes.cpp", "Mem_FreeAll"): "counts the blocks the task-type list leaves, from none",
    ("tests/world/test_tasktypes.cpp", "IdRegistry_Free"): "tests the task-type list's walk itself",
    ("tests/core/test_commandline.cpp", "Game_Register"): "tests what the Game type's registration reads from the switches",
    ("tests/humans/test_humancamera.cpp", "HumanCamera_Unregister"): "tests that unregistering with a human listed is fatal",
    ("tests/objects/test_conveyor.cpp", "GameMaterial_FreeAll"): "frees the materials the test loaded itself",
    ("tests/world/test_gamematerial.cpp", "GameMaterial_FreeAll"): "tests what freeing the materials keeps, and that freeing twice frees each block once",
    ("tests/options/test_bindings.cpp", "ControlsMenu_RemoveConvertFloatFromOffset"): "undoes the conversions the test registered",
    ("tests/options/test_bindings.cpp", "ControlsMenu_RemoveConvertOffsetFromFloat"): "undoes the conversions the test registered",
    ("tests/vehicles/test_planeparts.cpp", "Afterburner_Register"): "tests that a full method table makes the registration fatal",
    ("tests/vehicles/test_planeparts.cpp", "Afterburner_DeleteTypeAndRenderMethod"): "tests that a full method table makes the registration fatal",
    ("tests/render/test_camerafilter.cpp", "CameraFilter_Register"): "tests the methods the filters' registration claims and gives back",
    ("tests/render/test_camerafilter.cpp", "CameraFilter_Unregister"): "tests the methods the filters' registration claims and gives back",
    ("tests/render/test_d3dmesh.cpp", "D3DMesh_Quit"): "tests that the Direct3D meshes' release clears the switch entries they registered",
    ("tests/render/test_meshrender.cpp", "MeshRender_Init"): "tests the methods and events the mesh renderer's release gives back",
    ("tests/render/test_meshrender.cpp", "MeshRender_Quit"): "tests the methods and events the mesh renderer's release gives back",
    ("tests/render/test_polylist.cpp", "PolyListDynCubeObj_Register"): "tests the method the polygon lists' registration claims, gives back or finds no room for",
    ("tests/render/test_polylist.cpp", "PolyListDynCubeObj_Unregister"): "tests the method the polygon lists' registration claims, gives back or finds no room for",
    ("tests/sound/test_sound_systems.cpp", "SoundSys_Register"): "tests that the sound systems' release removes their natives and a second registration works",
    ("tests/sound/test_sound_systems.cpp", "SoundSys_Unregister"): "tests that the sound systems' release removes their natives and a second registration works",
    ("tests/script/test_script_debugger.cpp", "TaskTypes_RegisterAll"): "tests that the task-type list's walk starts and stops the debugger",
    ("tests/script/test_script_debugger.cpp", "TaskTypes_UnregisterAll"): "tests that the task-type list's walk starts and stops the debugger",
    ("tests/environment/test_rain.cpp", "Rain_Register"): "tests that a full callback table makes the registration fatal",
    ("tests/environment/test_rain.cpp", "Rain_Unregister"): "tests that a full callback table makes the registration fatal",
    ("tests/environment/test_terrainrender.cpp", "TerrainRender_Init"): "tests that a broken shader or a full method table makes the start fatal",
    ("tests/environment/test_terrainrender.cpp", "TerrainRender_Quit"): "tests that a broken shader or a full method table makes the start fatal",
    ("tests/environment/test_water.cpp", "Water_Register"): "registers the water type again between cases to forget the last disturbance",
    ("tests/environment/test_water.cpp", "Water_Unregister"): "registers the water type again between cases to forget the last disturbance",
    ("tests/environment/test_water.cpp", "RenderScratch_Quit"): "takes the frame's scratch memory away to test a submit without it",
}

# Rows whose call is also an ordinary operation of the running engine,
# which the program itself makes after its start-up.
ORDINARY = {
    "Viewport_ResetFrameList": "drops the frame's viewports before they are freed, as the tool does after a frame",
    "Timer_Init": "restarts the clock, as the tool does between two runs of a level",
}


ROW_ARRAY = re.compile(r"constexpr\s+(?:StepListRow|AppStep)\s+\w+\[\]\s*=\s*\{(.*?)\n\};", re.S)
ROW_PATTERNS = [
    # StepListRow{"name", run, undo, parts}, AppStep{"name", run, parts}, {"name", run}
    re.compile(r"\{\s*\"(?:[^\"\\]|\\.)*\"\s*,\s*(\w+)\s*(?:,\s*(\w+))?"),
    # CORE_STEP(run, undo, part), APP_STEP(run)
    re.compile(r"\b(?:CORE_STEP|APP_STEP)\(\s*(\w+)\s*(?:,\s*(\w+))?"),
    # TASKTYPES_STEP("name", run, undo), TASKTYPES_PARAMS(...), RENDEROBJECTS_STEP(...)
    re.compile(r"\b(?:TASKTYPES_STEP|TASKTYPES_PARAMS|RENDEROBJECTS_STEP)\(\s*\"[^\"]*\"\s*,\s*(\w+)\s*,\s*(\w+)"),
]
TYPE_ROW = re.compile(r"\b(?:TASKTYPES_TYPE|RENDEROBJECTS_TYPE)\(\s*(\w+)\s*\)")
NOT_CALLS = {"nullptr", "STEP_PARTS_ALL"}


def row_calls(source_dir):
    calls = {}
    app = os.path.join(source_dir, "app")
    for name in sorted(os.listdir(app)):
        if not name.endswith(".cpp"):
            continue
        text = open(os.path.join(app, name), encoding="utf-8", errors="replace").read()
        for array in ROW_ARRAY.finditer(text):
            body = array.group(1)
            found = set()
            for pattern in ROW_PATTERNS:
                for match in pattern.finditer(body):
                    found.update(g for g in match.groups() if g)
            for match in TYPE_ROW.finditer(body):
                found.add(match.group(1) + "_Register")
                found.add(match.group(1) + "_Unregister")
            for call in found:
                if call not in NOT_CALLS and not call.startswith("STEP_PART"):
                    calls.setdefault(call, "app/" + name)
    return calls


def strip_comments(text):
    # Block comments become blank lines, so that line numbers hold.
    text = re.sub(r"/\*.*?\*/", lambda m: "\n" * m.group(0).count("\n"), text, flags=re.S)
    text = re.sub(r"//[^\n]*", "", text)
    return re.sub(r"\"(?:[^\"\\\n]|\\.)*\"", "\"\"", text)


def main():
    source_dir = sys.argv[1] if len(sys.argv) > 1 else os.path.join(os.path.dirname(__file__), "..")
    source_dir = os.path.abspath(source_dir)
    calls = row_calls(source_dir)
    if len(calls) < 100:
        print(f"only {len(calls)} row calls read from app/*.cpp: the lists' form changed", file=sys.stderr)
        return 1
    # A name followed by its argument list, not a member or a qualified name.
    call = re.compile(r"(?<![\w.>:])([A-Za-z_]\w*)\s*\(")
    failures = []
    for top in ("tests", "bench"):
        for folder, _, files in os.walk(os.path.join(source_dir, top)):
            for name in sorted(files):
                if not name.endswith((".cpp", ".h", ".cc", ".hpp")):
                    continue
                path = os.path.join(folder, name)
                rel = os.path.relpath(path, source_dir)
                text = strip_comments(open(path, encoding="utf-8", errors="replace").read())
                for number, line in enumerate(text.split("\n"), 1):
                    for match in call.finditer(line):
                        function = match.group(1)
                        if function not in calls:
                            continue
                        if (rel, function) in EXCEPTIONS or function in ORDINARY:
                            continue
                        failures.append(f"{rel}:{number}: calls {function} (a row of {calls[function]}): "
                                        f"start it through tests/harness/engine_start.h")
    for failure in failures:
        print(failure)
    print(f"{len(calls)} row calls; {len(failures)} direct calls under tests/ and bench/")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
