// Mission definitions and the mission list, and the start-up walk that runs
// the mission scripts.
#include "game/mission.h"

#include <cstdio>
#include <cstring>
#include <string>
#include <strings.h>
#include <vector>

#include "core/file.h"
#include "core/mem.h"
#include "core/pc_error.h"
#include "script/script_load.h"
#include "script/script_symbols.h"

namespace {

// Definitions (tracked memory, owned here) and list items, in call order.
std::vector<MissionDef*> mission_defs;
// Items point at records in mission_defs, so both lists are emptied together and no item outlives
// its definition.
std::vector<MissionListItem> mission_list;

// A missing argument gives an empty text, so a script may leave out arguments at the end. size
// must be at least 1, because the first byte is written in every case.
void Mission_Text(ScriptCallContext* ctx, int i, char* out, int size) {
    out[0] = '\0';
    if (i < Script_GetArgCount(ctx)) {
        Script_GetStringArg(i, ctx, out, size);
        out[size - 1] = '\0';
    }
}

/*
Mission_NativeDefine: DefineMission(id, four one-character texts, name,
description, text 8, mission folder, location folder, level folder,
location package, level package, picture). A second definition of an id
stops the program.
*/
ScriptValue* Mission_NativeDefine(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    // A call without arguments defines id 0, so a second such call ends in the fatal error.
    int32_t id = Script_GetArgCount(ctx) >= 1 ? Script_GetIntArg(0, ctx) : 0;
    if (Mission_Find(id) != nullptr) {
        PC_Fatal("Mission ID %d not unique", id);
    }
    auto* def = static_cast<MissionDef*>(Mem_Alloc(8, sizeof(MissionDef)));
    // code needs the zeroed record, since the loop below only ORs bytes into it.
    std::memset(def, 0, sizeof(*def));
    def->missionID = id;
    mission_defs.push_back(def);
    for (int i = 0; i < 4; i++) {
        char letter[2];
        Mission_Text(ctx, 1 + i, letter, sizeof(letter));
        // The letters "A", "B", "C" and "D" give 0x41424344; a missing one leaves its byte 0. The
        // cast to uint8_t keeps a character above 127 from sign-extending into the bytes of the
        // other letters.
        def->code |= static_cast<uint32_t>(static_cast<uint8_t>(letter[0])) << (8 * (3 - i));
    }
    Mission_Text(ctx, 5, def->name, sizeof(def->name));
    Mission_Text(ctx, 6, def->description, sizeof(def->description));
    Mission_Text(ctx, 7, def->text8, sizeof(def->text8));
    Mission_Text(ctx, 8, def->missionFolder, sizeof(def->missionFolder));
    Mission_Text(ctx, 9, def->locationFolder, sizeof(def->locationFolder));
    Mission_Text(ctx, 10, def->levelFolder, sizeof(def->levelFolder));
    Mission_Text(ctx, 11, def->locationPackage, sizeof(def->locationPackage));
    Mission_Text(ctx, 12, def->levelPackage, sizeof(def->levelPackage));
    Mission_Text(ctx, 13, def->picture, sizeof(def->picture));
    return Script_SetIntValue(r, 1);
}

// DefineMissionListItem(id): an id without a definition adds nothing.
ScriptValue* Mission_NativeListItem(ScriptValue* r, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 1) {
        int32_t id = Script_GetIntArg(0, ctx);
        // The definition must exist by the time of this call. The script gets 1 back either way,
        // so it cannot tell that an id was skipped.
        if (const MissionDef* def = Mission_Find(id)) {
            mission_list.push_back(MissionListItem{id, def});
        }
    }
    return Script_SetIntValue(r, 1);
}

void Mission_RunScript(const char* name) {
    ScriptProgram* program = Script_Load(name);
    if (program == nullptr) {
        PC_Fatal("Mission_Open(): Couldn't load script: %s", name);
    }
    program->loopLimit = SCRIPT_DATA_LOOP_LIMIT;
    Script_Run(program);
    Script_Free(program);
}

// Holds the names of one folder, so that scripts run and sub-folders are listed only after that
// folder's own listing has ended.
struct MissionWalk {
    std::vector<std::string> folders;
    std::vector<std::string> files;
};

int Mission_Collect(const DirEntry* entry, void* user) {
    auto* walk = static_cast<MissionWalk*>(user);
    (entry->isDirectory ? walk->folders : walk->files).emplace_back(entry->name);
    return 0;
}

// The part of a listed name after its last separator.
const char* Mission_FileName(const std::string& path) {
    // "LOCAL:missions/a/mission.x" gives "mission.x", and a name without a separator is returned
    // whole. The result points into path and lives no longer than it.
    const char* name = path.c_str();
    for (const char* p = name; *p != '\0'; p++) {
        if (*p == '/' || *p == '\\' || *p == ':') {
            name = p + 1;
        }
    }
    return name;
}

// Every sub-folder, to the depth bound: its "mission.*" scripts.
void Mission_RunDefinitions(const char* folder, int depth) {
    MissionWalk walk;
    Script_DirList(folder, Mission_Collect, &walk);
    // Depth 0 is the start folder, whose files Mission_LoadFolder runs itself after this walk.
    if (depth > 0) {
        for (const std::string& file : walk.files) {
            // Case is ignored: "Mission.abc" matches, while "missions.abc" does not, because its
            // eighth character is not the dot.
            if (strncasecmp(Mission_FileName(file), "mission.", 8) == 0) {
                Mission_RunScript(file.c_str());
            }
        }
    }
    // A folder at depth 16 still has its scripts run, but its sub-folders are not entered.
    if (depth < MISSION_FOLDER_DEPTH) {
        for (const std::string& sub : walk.folders) {
            Mission_RunDefinitions(sub.c_str(), depth + 1);
        }
    }
}

void Mission_Clear() {
    for (MissionDef* def : mission_defs) {
        Mem_Free(def);
    }
    mission_defs.clear();
    mission_list.clear();
}

}  // namespace

// The order matters three times. The lists are emptied first, or a repeated walk would meet its
// own ids and stop as not unique. The sub-folders' definitions come next, and the folder's own
// scripts last, because DefineMissionListItem drops an id that is not defined yet.
void Mission_LoadFolder(const char* folder) {
    Mission_Clear();
    Mission_RunDefinitions(folder, 0);
    MissionWalk top;
    Script_DirList(folder, Mission_Collect, &top);
    for (const std::string& file : top.files) {
        Mission_RunScript(file.c_str());
    }
}

void Mission_Register() {
    // Both functions have to be known to the script system before Mission_LoadFolder runs the
    // first script below.
    Script_RegisterFunction("DefineMission", Mission_NativeDefine, -1);
    Script_RegisterFunction("DefineMissionListItem", Mission_NativeListItem, 1);
    // A start-up after a shutdown that skipped Mission_Unregister: the
    // records went with the tracked memory, so they are dropped, not freed.
    mission_defs.clear();
    mission_list.clear();
    Mission_LoadFolder("LOCAL:missions");
}

void Mission_Unregister() { Mission_Clear(); }

const MissionDef* Mission_Find(int missionID) {
    for (const MissionDef* def : mission_defs) {
        if (def->missionID == missionID) {
            return def;
        }
    }
    return nullptr;
}

int Mission_GetCount() { return static_cast<int>(mission_defs.size()); }

const MissionDef* Mission_GetDefinition(int index) {
    return (index >= 0 && index < Mission_GetCount()) ? mission_defs[static_cast<size_t>(index)] : nullptr;
}

const MissionListItem* Mission_GetListItem(int index) {
    // The pointer goes into the vector's storage, so it holds only until the list is next changed
    // or emptied.
    return (index >= 0 && index < Mission_GetListCount()) ? &mission_list[static_cast<size_t>(index)] : nullptr;
}

int Mission_GetListCount() { return static_cast<int>(mission_list.size()); }

int Mission_GetListItemID(int index) {
    const MissionListItem* item = Mission_GetListItem(index);
    return item != nullptr ? item->missionID : 0;
}

const MissionListItem* Mission_FindListItem(int missionID) {
    for (const MissionListItem& item : mission_list) {
        if (item.missionID == missionID) {
            return &item;
        }
    }
    return nullptr;
}

// Compares addresses, not ids: a copy of an item gives -1, and two items with the same id keep
// separate indexes.
int Mission_GetListIndex(const MissionListItem* item) {
    for (size_t i = 0; i < mission_list.size(); i++) {
        if (&mission_list[i] == item) {
            return static_cast<int>(i);
        }
    }
    return -1;
}
