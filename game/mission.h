// Mission definitions and the mission list: every mission the program can
// load is described by a DefineMission call in a script under
// "LOCAL:missions"; the single-player order is a list of
// DefineMissionListItem calls. Both are built once at start-up.
#pragma once

#include <cstdint>

constexpr int MISSION_NAME_SIZE = 32;
constexpr int MISSION_TEXT_SIZE = 256;
// Folder depth below "LOCAL:missions" that the start-up walk searches.
constexpr int MISSION_FOLDER_DEPTH = 16;

struct MissionDef {
    int32_t missionID;
    uint32_t code;  // the first characters of arguments 2..5, argument 2 in the most significant byte
    char name[MISSION_NAME_SIZE];
    char description[MISSION_TEXT_SIZE];
    char text8[MISSION_NAME_SIZE];
    char missionFolder[MISSION_TEXT_SIZE];
    char locationFolder[MISSION_TEXT_SIZE];
    char levelFolder[MISSION_TEXT_SIZE];
    char locationPackage[MISSION_NAME_SIZE];
    char levelPackage[MISSION_NAME_SIZE];
    char picture[MISSION_NAME_SIZE];
};

struct MissionListItem {
    int32_t missionID;
    const MissionDef* mission;
};

// Registers DefineMission and DefineMissionListItem, empties both lists and
// runs the mission scripts: "mission.*" in every sub-folder, then the
// scripts directly in the folder. A script that does not load is fatal.
void Mission_Register();
// The same walk over another folder (tests and tools); the lists are emptied first.
void Mission_LoadFolder(const char* folder);
void Mission_Unregister();

const MissionDef* Mission_Find(int missionID);
int Mission_GetCount();
// Definitions in definition order (tools).
const MissionDef* Mission_GetDefinition(int index);
const MissionListItem* Mission_GetListItem(int index);
int Mission_GetListCount();
// The mission id of the n-th list item, 0 past the end.
int Mission_GetListItemID(int index);
const MissionListItem* Mission_FindListItem(int missionID);
int Mission_GetListIndex(const MissionListItem* item);
