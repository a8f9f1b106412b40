// The map cycle of a network game: the available maps (every MULT mission,
// by id) and the active cycle in play order, the next map, the map change
// and restart on the server and its clients, and the MapControl task that
// keeps the limits and clock of the map being played and the texts that
// show them.
#pragma once

#include <cstdint>

struct QTask;
struct MissionDef;
struct NetworkSessionInfo;

extern uint16_t MapControl_Type;

// --- Map lists ----------------------------------------------------------------------------
// Fills the available list from the mission definitions (kind MULT, sorted by id).
void MapList_BuildAvailable();
int32_t MapList_GetAvailableCount();
int32_t MapList_GetAvailableID(int32_t index);
// The cycle (play order); the configuration writer replays it.
int32_t NetManager_GetActiveMapCount();
int32_t NetManager_GetActiveMapID(int32_t index);
int MapList_IsActive(int32_t missionId);
// Appends an entry (no checks); removes the first entry with the id (1 when one was).
void MapList_AppendActive(int32_t missionId);
int MapList_RemoveFirstActive(int32_t missionId);
void MapList_ClearActive();
// The mission of the next map: after the last cycle entry of the current
// mission, else the first entry; NULL when the cycle is empty.
const MissionDef* NetManager_GetNextMapID();

// --- Map change ---------------------------------------------------------------------------------
void NetManager_ServerGotoMap(int32_t missionId);
void NetManager_ServerGotoNext();
void NetManager_ServerRestartMap();
void NetManager_ChangeLocalMap(int32_t missionId);
void NetManager_LocalRestartMap();
// Runs the network until the loading flag is `wanted`: 1 when it is, 0 after
// `silenceSeconds` without anything received.
int WaitUntilState(int wanted, float blockSeconds, float sleepSeconds, float silenceSeconds);

// --- MapControl -----------------------------------------------------------------------------------
struct MapControl {
    // The task header comes first (QTask); the fields follow.
    int32_t roundLimit;  // -1: none
    int32_t timeLimit;   // ms, -1: none
    int32_t scoreLimit;  // -1: none
    int32_t round;
    int32_t mapEndTime;  // network time, -1: none
    int32_t hasState;
    int32_t isLoading;
    int32_t scoreBroadcastInterval;
    uint32_t lastScoreBroadcast;
};
// The network manager's MapControl record (a program-wide one without a manager).
MapControl* MapControl_Get();
void MapControl_Register();
void MapControl_DeleteType();
void MapControl_SetLoading(QTask* manager, int flag);
int MapControl_IsLoading();
int MapControl_IsServerLoading();
// Limits from the configuration: "maprounds" and "mapteamscore" within 0..127
// (0: none), "maptime" minutes (0: none).
void MapControl_SetLimits();
void MapControl_StartMap();
void MapControl_NextRound();
int MapControl_IsMapOver();
void MapControl_InvalidateState();
void MapControl_WriteSettings(NetworkSessionInfo* info);
void MapControl_ReadSettings(const NetworkSessionInfo* info);
// The team-score message's part: round, map end time, loading flag.
void MapControl_GetScoreState(int32_t* round, int32_t* mapEndTime, int* loading);
void MapControl_TakeScoreState(int32_t round, int32_t mapEndTime, int loading);
uint32_t MapControl_GetScoreInterval();
void MapControl_GetStateText(char* buffer, int32_t size);
void MapControl_GetReportText(char* buffer, int32_t size);
// Forgets the cycle and the state (tests).
void MapControl_Reset();
