// tessavoor-tool objects and state: load an object file into a new Level
// task, then write the tree back as an object file (the editor's writer), or
// bring the level up as the world command does and write the task states of
// its tree as a state file.
#include <cstdio>
#include <cstring>

#include "core/app.h"
#include "core/file.h"
#include "core/objectfile.h"
#include "core/qtask.h"
#include "core/qtask_core.h"
#include "core/serialize.h"
#include "render/mipmaptask.h"
#include "script/debugconsole.h"
#include "script/objectfile_load.h"
#include "script/script_symbols.h"
#include "tools/tool.h"
#include "tools/tool_world.h"
#include "weapons/ammotype.h"
#include "weapons/weapontype.h"

namespace {

int g_scriptErrors;
// The ammunition and weapon definitions loaded for --definitions, NULL when none.
QTask* g_definitions;

void Tool_ScriptError(const char* text, void*) {
    g_scriptErrors++;
    std::fprintf(stderr, "%s\n", text);
}

void Tool_ScriptMessage(const char* text, void*) { std::fprintf(stderr, "%s\n", text); }

void Tool_ConsoleOutput(const char* text, void*) { std::fputs(text, stderr); }

// Loads the file into a new
// Level task and returns it; NULL (with a message) when the file does not load.
QTask* Tool_LoadLevel(const char* name) {
    // Object files are read from their text as given: no compiled images
    // are written beside them.
    App_SetCompileScripts(0);
    Script_SetErrorHandler(Tool_ScriptError, nullptr);
    Script_SetWarningHandler(Tool_ScriptMessage, nullptr);
    Script_SetMessageHandler(Tool_ScriptMessage, nullptr);
    DebugConsole_SetOutputCallback(Tool_ConsoleOutput, nullptr);
    QTask* level = Level_Create(nullptr);
    g_scriptErrors = 0;
    if (Task_LoadObjectFile(name, level, 0) == nullptr && g_scriptErrors == 0 && Task_GetFirstChild(level) == nullptr) {
        // A file that ran but made no task is a valid, empty level; only
        // a file that could not be loaded at all is refused here.
        if (!File_Exists(name)) {
            std::fprintf(stderr, "Couldn't load object file: %s\n", name);
            g_scriptErrors++;
        }
    }
    return level;
}

// The ammunition and weapon definitions, as the root task loads them at
// program start: scripts of the file may name their constants.
void Tool_LoadDefinitions() {
    g_definitions = Task_Create(QTask_GetTypeID(), nullptr, nullptr);
    AmmoType_LoadDefinitions(g_definitions);
    WeaponType_LoadDefinitions(g_definitions);
}

void Tool_Unload(QTask* level) {
    Task_Delete(level);
    if (g_definitions != nullptr) {
        Task_Delete(g_definitions);
        g_definitions = nullptr;
    }
    DebugConsole_ClearOutputCallback();
}

}  // namespace

/*
Tool_Objects: the options may stand before or after the two file names.
--mission registers MISSION: as the level loader does, so that the files a
level's objects read and write beside it (AI graphs, forests) resolve.
*/
int Tool_Objects(int argc, char** argv) {
    bool definitions = false;
    const char* files[2] = {nullptr, nullptr};
    int fileCount = 0;
    for (int i = 0; i < argc; i++) {
        if (std::strcmp(argv[i], "--definitions") == 0) {
            definitions = true;
        } else if (std::strcmp(argv[i], "--mission") == 0 && i + 1 < argc) {
            if (!ToolWorld_SetMission(argv[++i], "objects")) return 1;
        } else if (std::strncmp(argv[i], "--", 2) != 0 && fileCount < 2) {
            files[fileCount++] = argv[i];
        } else {
            Tool_UsageError("objects");
            return 2;
        }
    }
    if (fileCount != 2) {
        Tool_UsageError("objects");
        return 2;
    }
    if (definitions) {
        Tool_LoadDefinitions();
    }
    // The notes the file gives its tasks go back out with them.
    ObjectFile_SetKeepNotes(1);
    QTask* level = Tool_LoadLevel(files[0]);
    ObjectFile_SetKeepNotes(0);
    int result = g_scriptErrors == 0 ? 0 : 1;
    if (result == 0 && !Task_SaveObjectFile(files[1], level, 0, 0)) {
        std::fprintf(stderr, "%s\n", Task_GetSaveObjectFileError());
        result = 1;
    }
    Tool_Unload(level);
    return result;
}

/*
Tool_State: with --mission, --common or --package the level comes up as the
world command brings it up (the physics types, magic-object configurations,
weapon and player definitions the program's start-up loads, the mission
folder and the model packages the level loader gives it), so that a
mission's glass panes, humans and vehicles exist as in the game; without
them only the object file's tree is loaded (with the weapon definitions).
Then the task states of the tree are written as a save game writes them.
*/
int Tool_State(int argc, char** argv) {
    if (argc < 2) {
        Tool_UsageError("state");
        return 2;
    }
    ToolWorld tw{};
    for (int i = 2; i < argc; i++) {
        const bool hasValue = i + 1 < argc;
        if (std::strcmp(argv[i], "--common") == 0) {
            tw.common = true;
        } else if (std::strcmp(argv[i], "--package") == 0 && hasValue && ToolWorld_PackageName(argv[i + 1])) {
            const char* name = argv[++i];
            if (tw.package == nullptr) {
                tw.package = name;
            } else if (tw.secondPackage == nullptr && std::strcmp(tw.package, name) != 0) {
                tw.secondPackage = name;
            } else {
                std::fprintf(stderr, "tessavoor-tool state: at most two packages: %s\n", name);
                return 2;
            }
        } else if (std::strcmp(argv[i], "--mission") == 0 && hasValue) {
            if (!ToolWorld_SetMission(argv[++i], "state")) return 1;
            tw.archive = "MISSION:heightmaps/heightmaps.res";
        } else {
            std::fprintf(stderr, "tessavoor-tool state: bad option %s\n", argv[i]);
            Tool_UsageError("state");
            return 2;
        }
    }
    if (!tw.common && tw.package == nullptr && tw.archive == nullptr) {
        // No models: the object file's tree alone, with the weapon and
        // ammunition constants its humans' Weapon scripts name.
        Tool_LoadDefinitions();
        QTask* level = Tool_LoadLevel(argv[0]);
        int result = g_scriptErrors == 0 ? 0 : 1;
        if (result == 0) result = ToolWorld_WriteState(level, argv[1]) ? 0 : 1;
        Tool_Unload(level);
        return result;
    }
    int result = ToolWorld_Start(&tw, argv[0]) ? 0 : 1;
    if (result == 0) result = ToolWorld_WriteState(tw.level, argv[1]) ? 0 : 1;
    ToolWorld_Stop(&tw);
    return result;
}
