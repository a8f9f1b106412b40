// Neutral stand-ins for the services of humans and the player, until the humans subsystem is built.
#include "humans/pending.h"

#include <cstdio>

#include "core/commandline.h"
#include "game/pending.h"
#include "core/qtask.h"
#include "humans/human.h"
#include "render/mesh.h"
#include "render/mtp.h"
#include "script/script_symbols.h"
#include "weapons/weaponinventory.h"
#include "weapons/weapontype.h"
#include "world/cubeworld.h"

uint16_t HumanCamera_Type = QTASK_TYPE_UNDEFINED;
uint16_t Human_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanPlayerConfig_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanPlayer_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanPlayerInput_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanSoldier_Type = QTASK_TYPE_UNDEFINED;
uint16_t HumanAIConfig_Type = QTASK_TYPE_UNDEFINED;

void HumanAIConfig_LoadSettings() {}

void HumanCamera_Register() {
    HumanCamera_Type = TaskType_Create(0, sizeof(QTask), "HumanCamera", QTask_GetTypeID());
}

void HumanPlayerConfig_Register() {
    HumanPlayerConfig_Type = TaskType_Create(0, sizeof(QTask), "HumanPlayerConfig", QTask_GetTypeID());
}

void HumanPlayer_Register() {
    HumanPlayer_Type = TaskType_Create(0, sizeof(QTask), "HumanPlayer", QTask_GetTypeID());
}

// The Record: and Playback: switches: file names and flags of player input
// recording and playback.
static char humans_recordFile[256];
static char humans_playbackFile[256];
static int humans_record;
static int humans_playback;

static void HumanPlayerInput_OnRecord(const char* value) {
    if (value[0] != '\0') {
        std::snprintf(humans_recordFile, sizeof(humans_recordFile), "%s", value);
        humans_record = 1;
    }
}

static void HumanPlayerInput_OnPlayback(const char* value) {
    if (value[0] != '\0') {
        std::snprintf(humans_playbackFile, sizeof(humans_playbackFile), "%s", value);
        humans_playback = 1;
    }
}

const char* HumanPlayerInput_GetRecordFile() { return humans_record ? humans_recordFile : nullptr; }
const char* HumanPlayerInput_GetPlaybackFile() { return humans_playback ? humans_playbackFile : nullptr; }

void HumanPlayerInput_Register() {
    HumanPlayerInput_Type = TaskType_Create(0, sizeof(QTask), "HumanPlayerInput", QTask_GetTypeID());
    CommandLine_ParseStoredSwitch(HumanPlayerInput_OnRecord, "Record:");
    CommandLine_ParseStoredSwitch(HumanPlayerInput_OnPlayback, "Playback:");
}

void HumanSoldier_Register() {
    HumanSoldier_Type = TaskType_Create(0, sizeof(QTask), "HumanSoldier", QTask_GetTypeID());
}

void HumanAIConfig_Register() {
    HumanAIConfig_Type = TaskType_Create(0, sizeof(QTask), "HumanAIConfig", QTask_GetTypeID());
}

void HumanAIConfig_Unregister() {
    TaskType_DeleteAndClear(&HumanAIConfig_Type);
}

void HumanCamera_Unregister() {
    TaskType_DeleteAndClear(&HumanCamera_Type);
}

void HumanPlayerConfig_Unregister() {
    TaskType_DeleteAndClear(&HumanPlayerConfig_Type);
}

void HumanPlayerInput_Unregister() {
    TaskType_DeleteAndClear(&HumanPlayerInput_Type);
}

void HumanPlayer_Unregister() {
    TaskType_DeleteAndClear(&HumanPlayer_Type);
}

void HumanSoldier_Unregister() {
    TaskType_DeleteAndClear(&HumanSoldier_Type);
}


int HumanCamera_ShowsFirstPersonOf(QTask*, QTask*) { return 0; }
