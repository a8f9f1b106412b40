// The map cycle, the map change and restart, and the MapControl task.
#include "net/mapcontrol.h"
#include "game/netmission.h"

#include <algorithm>
#include <cstdio>
#include <vector>

#include "core/flowclock.h"
#include "core/qtask.h"
#include "core/timer.h"
#include "game/carryover.h"
#include "game/game.h"
#include "game/gamestate.h"
#include "game/mission.h"
#include "menus/language.h"
#include "menus/listbox.h"
#include "net/bandwidth.h"
#include "net/localmode.h"
#include "net/menunatives.h"
#include "net/netclock.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/networkclient.h"
#include "net/networkcommand.h"
#include "net/networkconfig.h"
#include "net/replication.h"
#include "net/session.h"
#include "net/teammanager.h"
#include "platform/window.h"
#include "script/script_symbols.h"

// Holds the undefined type until MapControl_Register creates the task type. MapControl_Get tests
// for that value before it compares any child's type with this one.
uint16_t MapControl_Type = QTASK_TYPE_UNDEFINED;

namespace {

// Packs four characters into one number with the first in the top byte, giving 0x4D554C54.
// MapList_BuildAvailable compares this with a definition's code, so both must use the same byte
// order.
constexpr uint32_t MAPLIST_KIND_MULT = (uint32_t('M') << 24) | (uint32_t('U') << 16) | (uint32_t('L') << 8) | 'T';

// The mission pointer is borrowed from the mission definitions. It is null when an entry was
// appended with an id that Mission_Find does not know, so readers test it before using the name.
struct MapListItem {
    int32_t missionId;
    const MissionDef* mission;
};

// Kept sorted by id and filled only by MapList_BuildAvailable, while maplist_active keeps play
// order and may hold the same id more than once.
std::vector<MapListItem> maplist_available;
std::vector<MapListItem> maplist_active;

// The QTask header must stay the first member: the create handler and MapControl_Get cast a QTask
// pointer to this struct to reach the state behind it.
struct MapControlTask {
    QTask task;
    MapControl state;
};

// The state when no network manager holds a MapControl (tools, tests without a session).
MapControl mapcontrol_spare;

// Zeroes the whole record first, so hasState, isLoading and round start at 0. The four fields
// whose "none" value is -1 are then set by hand, because a zero limit would count as a real one in
// MapControl_IsMapOver.
void MapControl_Init(MapControl* m) {
    *m = MapControl{};
    m->roundLimit = -1;
    m->timeLimit = -1;
    m->scoreLimit = -1;
    m->mapEndTime = -1;
    m->scoreBroadcastInterval = 10000;
    m->lastScoreBroadcast = Timer_GetTime();
}

// The cast holds because MapControl_Register creates the type with the size of MapControlTask,
// which leaves room for the state after the header.
void MapControl_CreateHandler(QTask* task, void*) { MapControl_Init(&reinterpret_cast<MapControlTask*>(task)->state); }

bool MapControl_IsMultiplayer() { return Game_GetMode() == GAME_GAMEMODE_MULTIPLAYER; }

void MapControl_GameStarted(int on) {
    if (MapControl_IsMultiplayer()) NetManager_SetGameStarted(on);
}

bool MapControl_OnServer() { return NetManager_IsServer() != 0; }

// Message buffering of the loading steps (the manager's stack; nothing without a manager).
void MapControl_Buffering(int on) {
    // The manager is treated as a task through its leading header. With no manager both the push
    // and the pop are skipped, so pairs stay balanced as long as the manager exists throughout.
    QTask* manager = reinterpret_cast<QTask*>(NetManager_Get());
    if (manager == nullptr) return;
    if (on) {
        NetManager_PushInterruptState(manager, 1);
    } else {
        NetManager_PopInterruptState(manager);
    }
}

// The common first half of a change and a restart: the loading steps and the map's random number.
void MapControl_PrepareLoad() {
    // This push is not undone here. Each caller must finish its loading steps with
    // MapControl_Buffering(0), or the manager's interrupt state stays on the stack.
    MapControl_Buffering(1);
    Game_PollNetworkWhileLoading("Netmission restarting...");
    MenuNatives_NextRandom();
    Game_PollNetworkWhileLoading("Initiating common settings...");
}

// Ends the session on a client whose server went silent. The text is passed through "%s", so a
// percent sign in it is not read as a format. Callers return straight afterwards because the
// manager has been told to quit.
void MapControl_LeaveAfterWait(const char* text) {
    NetManager_Log("%s", text);
    LeaveGame();
    NetManager_Quit();
}

}  // namespace

// --- Map lists ------------------------------------------------------------------------------------

void MapList_BuildAvailable() {
    maplist_available.clear();
    for (int i = 0, n = Mission_GetCount(); i < n; i++) {
        const MissionDef* def = Mission_GetDefinition(i);
        // Skips empty definition slots and missions of another kind before any field is copied.
        if (def == nullptr || def->code != MAPLIST_KIND_MULT) continue;
        // Finds the first entry with a larger id and inserts in front of it, which keeps the list
        // sorted while it grows. Ids arriving as 7, 3, 5 give 7, then 3 7, then 3 5 7. Equal ids
        // keep the order of their definitions.
        auto at = std::find_if(maplist_available.begin(), maplist_available.end(),
                               [&](const MapListItem& item) { return item.missionId > def->missionID; });
        maplist_available.insert(at, MapListItem{def->missionID, def});
    }
}

int32_t MapList_GetAvailableCount() { return int32_t(maplist_available.size()); }
int32_t MapList_GetAvailableID(int32_t index) {
    // An index outside the list, negative ones included, gives 0 instead of reading past the
    // vector.
    return index >= 0 && index < MapList_GetAvailableCount() ? maplist_available[size_t(index)].missionId : 0;
}
int32_t NetManager_GetActiveMapCount() { return int32_t(maplist_active.size()); }
int32_t NetManager_GetActiveMapID(int32_t index) {
    return index >= 0 && index < NetManager_GetActiveMapCount() ? maplist_active[size_t(index)].missionId : 0;
}

int MapList_IsActive(int32_t missionId) {
    return std::any_of(maplist_active.begin(), maplist_active.end(),
                       [&](const MapListItem& item) { return item.missionId == missionId; });
}

// The definition is looked up once, at append time, and an unknown id is stored with a null
// mission. Callers that must keep such entries out check Mission_Find first.
void MapList_AppendActive(int32_t missionId) { maplist_active.push_back(MapListItem{missionId, Mission_Find(missionId)}); }

int MapList_RemoveFirstActive(int32_t missionId) {
    auto at = std::find_if(maplist_active.begin(), maplist_active.end(),
                           [&](const MapListItem& item) { return item.missionId == missionId; });
    if (at == maplist_active.end()) return 0;
    maplist_active.erase(at);
    return 1;
}

void MapList_ClearActive() { maplist_active.clear(); }

// The position in the cycle is worked out from the current mission id at each call, since no index
// is stored. The result can also be null for an entry appended without a definition, and
// NetManager_ServerGotoNext then restarts the current map as it does for an empty cycle.
const MissionDef* NetManager_GetNextMapID() {
    if (maplist_active.empty()) return nullptr;
    const int32_t current = Game_GetMissionID();
    // Searches from the end so that the last entry of the current mission counts; testing before
    // the decrement keeps the unsigned index from passing below 0. With the cycle 4, 9, 4, 6 and
    // mission 4 running, index 2 matches and 6 is next. With mission 6 running, the end wraps to
    // the first entry, 4.
    for (size_t i = maplist_active.size(); i-- > 0;) {
        if (maplist_active[i].missionId == current) {
            return i + 1 < maplist_active.size() ? maplist_active[i + 1].mission : maplist_active[0].mission;
        }
    }
    return maplist_active[0].mission;
}

// --- MapControl -------------------------------------------------------------------------------------

MapControl* MapControl_Get() {
    // Looks through the manager's direct children for the first one of the MapControl type. The
    // result is never null, but it can change when a manager or its task appears or goes away, so
    // callers fetch it anew instead of keeping it across network runs.
    NetManager* manager = NetManager_Get();
    if (manager != nullptr && MapControl_Type != QTASK_TYPE_UNDEFINED) {
        for (QTask* child = Task_GetFirstChild(&manager->header); child != nullptr; child = Task_GetNextSibling(child)) {
            if (child->type == MapControl_Type) return &reinterpret_cast<MapControlTask*>(child)->state;
        }
    }
    return &mapcontrol_spare;
}

// The task argument is ignored and the flag is stored as 0 or 1. Only the local record changes
// here; the server follows the call with NetManager_BroadcastTeamScore to pass the new value on.
void MapControl_SetLoading(QTask*, int flag) {
    MapControl_Get()->isLoading = flag != 0;
    NetManager_Log(flag ? "MapControl_SetLoading(): set toTRUE\n" : "MapControl_SetLoading(): set to FALSE\n");
}

int MapControl_IsLoading() { return MapControl_Get()->isLoading; }
int MapControl_IsServerLoading() { return MapControl_IsLoading(); }

void MapControl_SetLimits() {
    MapControl* m = MapControl_Get();
    const NetworkConfig* config = NetworkConfig_Get();
    // A limit beyond 127 would read as a negative byte and end every map at
    // once: the counts are kept within 0..127, 0 meaning none.
    const int32_t rounds = std::clamp(config->mapRounds, 0, 127);
    const int32_t score = std::clamp(config->mapTeamScore, 0, 127);
    // Zero in the configuration becomes -1, the value the other functions test for "no limit". A
    // negative setting was already clamped to 0 and so also means none.
    m->roundLimit = rounds == 0 ? -1 : rounds;
    m->scoreLimit = score == 0 ? -1 : score;
    // Converts minutes to milliseconds: 30 becomes 1800000.
    m->timeLimit = config->mapTime == 0 ? -1 : config->mapTime * 60000;
    // A negative number of minutes gives a large negative product, for example -5 gives -300000,
    // which is folded into -1 so that the single "none" test still works.
    if (m->timeLimit < -1) m->timeLimit = -1;
    m->hasState = 1;
}

// Needs the limits in place first, because the end time is built from timeLimit. At network time
// 50000 with a limit of 600000 the map ends at 650000.
void MapControl_StartMap() {
    MapControl* m = MapControl_Get();
    m->round = 1;
    m->mapEndTime = m->timeLimit == -1 ? -1 : NetManager_GetNetTime() + m->timeLimit;
}

// Going one past roundLimit is what lets MapControl_IsMapOver report the end, so the round is not
// capped here; the display functions cap it instead.
void MapControl_NextRound() { MapControl_Get()->round += 1; }

int MapControl_IsMapOver() {
    const MapControl* m = MapControl_Get();
    // Until limits or a server message have filled the record, the map cannot be over, whatever
    // the fields hold.
    if (!m->hasState) return 0;
    // The three limits are independent and the first one met ends the map. Rounds must exceed
    // their limit, so with a limit of 3 the third round is still played and round 4 ends it. Time
    // must be strictly past the end, while a team score equal to its limit is enough.
    if (m->roundLimit != -1 && m->round > m->roundLimit) return 1;
    if (m->mapEndTime != -1 && NetManager_GetNetTime() - m->mapEndTime > 0) return 1;
    if (m->scoreLimit != -1 && TeamManager_GetMaxScore() >= m->scoreLimit) return 1;
    return 0;
}

void MapControl_InvalidateState() { MapControl_Get()->hasState = 0; }

// The two count limits and the round travel as single bytes. A limit of -1 becomes 255 and
// MapControl_ReadSettings turns it back into -1 through int8_t. The same step would turn 200 into
// -56, hence the 0..127 range in MapControl_SetLimits. The times keep their full width.
void MapControl_WriteSettings(NetworkSessionInfo* info) {
    const MapControl* m = MapControl_Get();
    info->roundLimit = uint8_t(int8_t(m->roundLimit));
    info->timeLimit = m->timeLimit;
    info->teamScoreLimit = uint8_t(int8_t(m->scoreLimit));
    info->roundNumber = uint8_t(int8_t(m->round));
    info->mapEndTime = m->mapEndTime;
}

void MapControl_ReadSettings(const NetworkSessionInfo* info) {
    MapControl* m = MapControl_Get();
    // Going through int8_t restores the sign. Reading the byte directly would turn "no limit" into
    // a limit of 255.
    m->roundLimit = int8_t(info->roundLimit);
    m->timeLimit = info->timeLimit;
    m->scoreLimit = int8_t(info->teamScoreLimit);
    m->round = int8_t(info->roundNumber);
    m->mapEndTime = info->mapEndTime;
    m->hasState = 1;
}

void MapControl_GetScoreState(int32_t* round, int32_t* mapEndTime, int* loading) {
    const MapControl* m = MapControl_Get();
    *round = m->round;
    *mapEndTime = m->mapEndTime;
    *loading = int8_t(m->isLoading);
}

// The limits are not part of this message and keep their earlier values, yet the record counts as
// filled from here on. The loading flag written here is the one WaitUntilState polls.
void MapControl_TakeScoreState(int32_t round, int32_t mapEndTime, int loading) {
    MapControl* m = MapControl_Get();
    m->round = round;
    m->mapEndTime = mapEndTime;
    m->isLoading = int8_t(loading);
    m->hasState = 1;
}

uint32_t MapControl_GetScoreInterval() { return uint32_t(MapControl_Get()->scoreBroadcastInterval); }

namespace {

// Falls back to the key itself when there is no translation, so the result can go straight to a
// "%s".
const char* MapControl_Text(const char* key) {
    const char* text = Language_GetText(key);
    return text != nullptr ? text : key;
}

// Whole seconds left of the map, never below 0.
int32_t MapControl_SecondsLeft(const MapControl* m) {
    // Whole-number division drops the started second: 1999 ms left shows as 1 and 999 ms as 0. A
    // time already past gives a negative value and also ends as 0. Callers first make sure that
    // mapEndTime is not -1.
    const int32_t seconds = (m->mapEndTime - NetManager_GetNetTime()) / 1000;
    return seconds < 1 ? 0 : seconds;
}

}  // namespace

void MapControl_GetStateText(char* buffer, int32_t size) {
    // A missing or zero-sized buffer is left untouched. In other cases snprintf cuts the text to
    // the size and ends it with a zero.
    if (buffer == nullptr || size <= 0) return;
    const MapControl* m = MapControl_Get();
    if (!m->hasState) {
        std::snprintf(buffer, size_t(size), "%s [%s...]", MapControl_Text("mp/MapState"),
                      MapControl_Text("mp/WaitingforData"));
        return;
    }
    const char* off = MapControl_Text("mp/OFF");
    char roundPart[32], scorePart[32], timePart[32];
    if (m->roundLimit == -1) {
        std::snprintf(roundPart, sizeof(roundPart), "%s", off);
    } else {
        // The round counter stands one above the limit once the last round is done, so the smaller
        // value is shown: round 4 of 3 reads (3/3).
        std::snprintf(roundPart, sizeof(roundPart), "(%d/%d)", std::min(m->round, m->roundLimit), m->roundLimit);
    }
    if (m->scoreLimit == -1) {
        std::snprintf(scorePart, sizeof(scorePart), "%s", off);
    } else {
        std::snprintf(scorePart, sizeof(scorePart), "(%d/%d)", std::min(TeamManager_GetMaxScore(), m->scoreLimit),
                      m->scoreLimit);
    }
    // Both values are tested because MapControl_SetLimits can set a time limit before
    // MapControl_StartMap has worked out the end time.
    if (m->timeLimit == -1 || m->mapEndTime == -1) {
        std::snprintf(timePart, sizeof(timePart), "%s", off);
    } else {
        const int32_t left = MapControl_SecondsLeft(m);
        // Minutes are not split into hours: 125 seconds reads 02:05 and 6000 seconds reads 100:00.
        std::snprintf(timePart, sizeof(timePart), "%02d:%02d", left / 60, left % 60);
    }
    std::snprintf(buffer, size_t(size), "%s%s [%s %s %s %s %s %s]", MapControl_Text("mp/MapState"), "",
                  MapControl_Text("mp/Round"), roundPart, MapControl_Text("mp/Score"), scorePart,
                  MapControl_Text("mp/Time"), timePart);
}

/*
MapControl_GetReportText: the server-list line. It carries the numbers the
status line shows: the round being played (never above the limit) and the
higher team score (never above the limit).
*/
void MapControl_GetReportText(char* buffer, int32_t size) {
    if (buffer == nullptr || size <= 0) return;
    const MapControl* m = MapControl_Get();
    if (!m->hasState) {
        std::snprintf(buffer, size_t(size), "NO DATA");
        return;
    }
    // The parts start empty because an unset limit writes nothing here, unlike the status line,
    // which shows the OFF text.
    char roundPart[32] = "", scorePart[32] = "", timePart[32] = "";
    if (m->roundLimit != -1) {
        std::snprintf(roundPart, sizeof(roundPart), "roundlimit_%d/%d", std::min(m->round, m->roundLimit), m->roundLimit);
    }
    if (m->scoreLimit != -1) {
        std::snprintf(scorePart, sizeof(scorePart), "scorelimit_%d/%d", std::min(TeamManager_GetMaxScore(), m->scoreLimit),
                      m->scoreLimit);
    }
    if (m->timeLimit != -1 && m->mapEndTime != -1) {
        const int32_t left = MapControl_SecondsLeft(m);
        std::snprintf(timePart, sizeof(timePart), "timeleft_%02d:%02d", left / 60, left % 60);
    }
    // The separators stay even when a part is empty. With no score limit the line reads
    // "roundlimit_2/5", four spaces, then "timeleft_03:20".
    std::snprintf(buffer, size_t(size), "%s  %s  %s", roundPart, scorePart, timePart);
}

void MapControl_Reset() {
    maplist_active.clear();
    MapControl_Init(MapControl_Get());
    // The spare record is cleared as well when a manager's record was the one just reset, so no
    // old state shows up once that manager is gone. The available list is kept.
    if (MapControl_Get() != &mapcontrol_spare) MapControl_Init(&mapcontrol_spare);
}

// --- WaitUntilState ----------------------------------------------------------------------------------

int WaitUntilState(int wanted, float blockSeconds, float sleepSeconds, float silenceSeconds) {
    // The limit is silence, not total waiting time: 50.0 gives 50000 ms since the last receipt,
    // and each new receipt starts the count again.
    const uint32_t silenceMs = uint32_t(silenceSeconds * 1000.0f);
    for (;;) {
        // Checked before anything else, so a flag that already has the wanted value returns at
        // once without running the network. Both sides are reduced to true or false before the
        // comparison.
        if ((MapControl_IsLoading() != 0) == (wanted != 0)) return 1;
        NetManager* manager = NetManager_Get();
        // A missing manager or a request to quit also gives 0, so callers treat it just like a
        // silent server.
        if (manager == nullptr || Plat_QuitRequested()) return 0;
        const uint32_t before = manager->lastReceiveTime;
        // The silence is counted from the last receipt even if that was before this call, so the
        // wait can fail on its first pass.
        if (Flow_GetTime() - before >= silenceMs) return 0;
        BlockRunNetwork(blockSeconds, sleepSeconds);
        // Running the network can end the session, so the manager is fetched again before its
        // receive time is read.
        manager = NetManager_Get();
        if (manager == nullptr) return 0;
        if (manager->lastReceiveTime == before) {
            NetManager_Log("WaitUntilState: Since received is %.1f seconds...\n",
                           double(Flow_GetTime() - manager->lastReceiveTime) / 1000.0);
        }
    }
}

// --- Map change and restart -----------------------------------------------------------------------

void NetManager_ChangeLocalMap(int32_t missionId) {
    // A client starts only after the server's loading flag has reached it. The early return comes
    // before MapControl_PrepareLoad, so no pushed interrupt state is left behind.
    if (!MapControl_OnServer()) {
        NetManager_Log("Waiting for server to start loading map...\n");
        if (!WaitUntilState(1, 2.0f, 0.15f, 50.0f)) {
            MapControl_LeaveAfterWait("NetManager_ChangeLocalMap: Server did not send map finished, exiting game...\n");
            return;
        }
    }
    MapControl_PrepareLoad();
    // The players leave the old map's round: the bomb goes back, the
    // objective chain starts again and the local player's mode follows.
    NetMission_ResetPlayerItems();
    NetManager_ClearPending();
    Game_SetMissionID(missionId);
    Game_PollNetworkWhileLoading("Initiating data...");
    if (MapControl_OnServer()) NetManager_GetSessionInfo()->mapId = missionId;
    // The level is not loaded in this function. It sets the new mission id and marks the running
    // mission complete; with no game running, only the id is set.
    if (Game_GetCurrent() != nullptr) Game_SetMissionState(GAME_MISSION_COMPLETE);
    // Undoes the push made in MapControl_PrepareLoad.
    MapControl_Buffering(0);
}

void NetManager_LocalRestartMap() {
    // Read once so that the waits before and after the restart take the same side.
    const bool server = MapControl_OnServer();
    if (!server) {
        NetManager_Log("Waiting for server to start loading...\n");
        if (!WaitUntilState(1, 2.0f, 0.15f, 50.0f)) {
            MapControl_LeaveAfterWait("NetManager_LocalRestartMap: Server did not send map finished, exiting game...\n");
            return;
        }
        // On the server this was already done by NetManager_ServerRestartMap.
        MapControl_GameStarted(0);
    }
    MapControl_PrepareLoad();
    // The mode is saved before the level restarts and set again at the very end, so that the steps
    // between cannot decide where the local player ends up.
    const int32_t mode = NetManager_GetLocalMode();
    NetManager_ClearPending();
    // The level restart comes first, then the clients' humans are attached, then the carry-over is
    // loaded and the player items are reset. Without a running game all of this is skipped, but
    // the handshake with the server still takes place.
    if (Game_GetCurrent() != nullptr) {
        Game_RestartLevel();
        Game_PollNetworkWhileLoading("Resurrecting humans...");
        NetManager_AttachClientHumans();
        Game_PollNetworkWhileLoading("Loading carry over...");
        Game_LoadPlayerCarryOver(Game_GetMissionID());
        NetMission_ResetPlayerItems();
    }
    Game_PollNetworkWhileLoading("\nNotifying update settings...");
    // The interrupt state is popped before the client waits, so WaitUntilState runs the network
    // without the extra loading state on the stack.
    MapControl_Buffering(0);
    if (!server) {
        NetManager_Log("Waiting for server to finish loading...\n");
        // The second half of the handshake: the client stays here until the server clears its
        // loading flag, and only then marks its game as started.
        if (!WaitUntilState(0, 2.0f, 0.15f, 50.0f)) {
            MapControl_LeaveAfterWait("NetManager_LocalRestartMap: Server did not send map finished, exiting game...\n");
            return;
        }
        NetManager_SetGameStarted(1);
    }
    // Modes 0 to 3 and the reselect mode survive a restart, so mode 2 comes back as 2. Whatever
    // else was active becomes the spawn mode.
    if ((mode >= 0 && mode <= 3) || mode == NETMANAGER_MODE_RESELECT) {
        NetManager_SetLocalMode(mode);
    } else {
        NetManager_SetLocalMode(NETMANAGER_MODE_SPAWN);
    }
}

// The order is a handshake with the clients. The loading flag is set and broadcast before the
// restart command goes out, which lets a client pass its first wait. The flag is cleared and
// broadcast only after the server's own restart, which releases the second wait.
void NetManager_ServerRestartMap() {
    MapControl_GameStarted(0);
    MapControl_SetLoading(nullptr, 1);
    NetManager_BroadcastTeamScore();
    TeamManager_Rebalance();
    // The text names a function from mapcmd_names. On a client it leads through MapCmd_RestartMap
    // to NetManager_LocalRestartMap.
    NetworkCommand_SendText("NetManager_RestartMap()", NETWORKCOMMAND_SEND_ALL_BUT, 0);
    NetManager_LocalRestartMap();
    NetManager_UpdateServerInfo();
    MapControl_SetLoading(nullptr, 0);
    NetManager_BroadcastTeamScore();
    MapControl_GameStarted(1);
}

void NetManager_ServerGotoMap(int32_t missionId) {
    // A map without a definition cannot load: the current one is played again.
    if (Mission_Find(missionId) == nullptr) {
        NetManager_Log("NetManager_ServerGotoMap: Map %d has no definition, restarting the current map\n", missionId);
        NetManager_ServerRestartMap();
        return;
    }
    const NetworkConfig* config = NetworkConfig_Get();
    for (NetworkClient* client = NetManager_NextClient(nullptr); client != nullptr; client = NetManager_NextClient(client)) {
        // The starting money is held between 0 and the cap: 800 with a cap of 500 gives 500. A
        // negative cap counts as 0, because std::clamp needs an upper bound that is not below the
        // lower one.
        const int32_t account = std::clamp(config->moneyStart, 0, std::max(config->moneyCap, 0));
        const bool changed = client->account != account;
        client->account = account;
        // The account is sent even when it is unchanged; only the reason text differs.
        NetworkClient_SendAccount(client, changed ? "SET: ACCOUNT CHANGED" : "SET: ACCOUNT UNCHANGED");
        client->stats.frags = 0;
        client->stats.deaths = 0;
        client->teamKills = 0;
    }
    // Set and broadcast before the command below, because NetManager_ChangeLocalMap on a client
    // waits for this flag. Unlike a restart, this function does not clear the flag or mark the
    // game as started again before it returns.
    MapControl_SetLoading(nullptr, 1);
    NetManager_BroadcastTeamScore();
    MapControl_GameStarted(0);
    TeamManager_Rebalance();
    char text[64];
    // Builds the call that clients run through MapCmd_GotoMap. The longest id takes 11 characters,
    // so the text needs at most 32 bytes with its ending zero.
    std::snprintf(text, sizeof(text), "NetManager_GotoMap(%d)", missionId);
    NetworkCommand_SendText(text, NETWORKCOMMAND_SEND_ALL_BUT, 0);
    NetManager_ChangeLocalMap(missionId);
    // NetManager_ChangeLocalMap has already popped its own state, so this second item reset gets a
    // push and pop of its own.
    MapControl_Buffering(1);
    NetMission_ResetPlayerItems();
    MapControl_Buffering(0);
}

void NetManager_ServerGotoNext() {
    const MissionDef* next = NetManager_GetNextMapID();
    if (next == nullptr) {
        NetManager_Log("NetManager_ServerGotoNext: The map cycle is empty, restarting the current map\n");
        NetManager_ServerRestartMap();
        return;
    }
    NetManager_ServerGotoMap(next->missionID);
}

// --- Console commands and script functions ---------------------------------------------------

namespace {

ScriptValue* MapCmd_Done(ScriptValue* result) { return Script_SetEmptyValue(result); }

// The format must hold exactly one conversion, for an int. Text beyond 127 characters is cut.
void MapCmd_Printf(const char* format, int32_t value) {
    char text[128];
    std::snprintf(text, sizeof(text), format, value);
    NetworkCommand_Print(text);
}

ScriptValue* MapCmd_SetMapActive(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (NetworkCommand_IsRemote()) {
        NetworkCommand_SetResultText("Available to local only");
    } else if (Script_GetArgCount(ctx) != 1) {
        NetworkCommand_Print("NetManager_SetMapActiveCB: Invalid parameters\n");
    } else {
        const int32_t id = Script_GetIntArg(0, ctx);
        // This command refuses a map that is already in the cycle, while the menu function
        // MapCmd_MoveItemToActiveList lets a map be entered several times.
        if (MapList_IsActive(id) || Mission_Find(id) == nullptr) {
            NetworkCommand_SetResultText("Map already active or does not exist");
        } else {
            MapList_AppendActive(id);
            NetworkCommand_SetResultText("Map added to list");
        }
    }
    return MapCmd_Done(result);
}

ScriptValue* MapCmd_SetMapInActive(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (NetworkCommand_IsRemote()) {
        NetworkCommand_SetResultText("Available to local only");
    } else if (Script_GetArgCount(ctx) != 1) {
        NetworkCommand_Print("NetManager_SetMapInActiveCB: Invalid parameters\n");
    } else {
        // Only the first matching entry goes, so a map entered twice remains active once.
        // MapCmd_MoveItemToAvailableList removes all of them.
        NetworkCommand_SetResultText(MapList_RemoveFirstActive(Script_GetIntArg(0, ctx)) ? "Map removed from list"
                                                                                          : "Map already inactive");
    }
    return MapCmd_Done(result);
}

// The common entry of "gotomap" and "gotonext".
void MapCmd_RequestGotoMap(int32_t id) {
    // Requires a remote call first and authorization second, and each refusal has its own message.
    // The map changes only when both hold.
    if (!NetworkCommand_IsRemote()) {
        NetworkCommand_Print("Must be called using 'sv'\n");
        return;
    }
    if (!NetworkCommand_IsAuthorized()) {
        NetworkCommand_SetResultText("Not authorized to change map");
        return;
    }
    if (MapControl_OnServer()) {
        NetManager_ServerGotoMap(id);
    } else {
        // The client's end of the text command sent by NetManager_ServerGotoMap.
        NetManager_ChangeLocalMap(id);
        NetworkCommand_SetResultText("Restartmap received");
    }
}

ScriptValue* MapCmd_GotoNext(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    const MissionDef* next = NetManager_GetNextMapID();
    if (next == nullptr) {
        // An empty cycle has no next map: the current one is played again.
        NetManager_Log("NetManager_GotoNext: The map cycle is empty, restarting the current map\n");
        // This is a map change to the running mission, not a plain restart, so on the server it
        // also goes through the reset of accounts, frags and deaths.
        MapCmd_RequestGotoMap(Game_GetMissionID());
        return MapCmd_Done(result);
    }
    MapCmd_Printf("Next map is id=%d\n", next->missionID);
    MapCmd_RequestGotoMap(next->missionID);
    return MapCmd_Done(result);
}

ScriptValue* MapCmd_GotoMap(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) != 1) {
        NetworkCommand_Print("NetManager_GotoMap: Invalid parameters\n");
    } else if (Mission_Find(Script_GetIntArg(0, ctx)) == nullptr) {
        // An unknown id stops here. Without this check NetManager_ServerGotoMap would answer it by
        // restarting the current map.
        NetworkCommand_Print("NetManager_GotoMap: Invalid map number\n");
        NetManager_Log("NetManager_GotoMap: Map %d has no definition\n", Script_GetIntArg(0, ctx));
    } else {
        MapCmd_RequestGotoMap(Script_GetIntArg(0, ctx));
    }
    return MapCmd_Done(result);
}

ScriptValue* MapCmd_RestartMap(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    if (!NetworkCommand_IsRemote() || !NetworkCommand_IsAuthorized()) {
        NetworkCommand_SetResultText("Not remote or not authorized");
    } else if (MapControl_OnServer()) {
        NetManager_ServerRestartMap();
    } else {
        NetManager_LocalRestartMap();
        NetworkCommand_SetResultText("Restartmap received");
    }
    return MapCmd_Done(result);
}

ScriptValue* MapCmd_ListMaps(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    if (!MapControl_OnServer() || !NetworkCommand_IsRemote()) {
        NetworkCommand_SetResultText("Not on server or not remote eval");
        return MapCmd_Done(result);
    }
    // Being static, the record still holds the previous call's entries, so it has to be cleared
    // before it is filled.
    static NetworkCommand command;
    NetworkCommand_Clear(&command, NETWORKCOMMAND_TEXTLIST);
    for (const MapListItem& item : maplist_available) {
        // The list is cut at the record's capacity. As the available list is sorted, the maps with
        // the highest ids are the ones left out.
        if (command.count >= NETWORKCOMMAND_MAX_ENTRIES) break;
        NetworkCommandEntry& entry = command.entries[command.count++];
        entry.number = item.missionId;
        // Names are padded on the left to 20 characters. A longer name is not shortened by that
        // width, only by the size of the entry's text.
        std::snprintf(entry.text, sizeof(entry.text), MapList_IsActive(item.missionId) ? "%20s [ACTIVE]" : "%20s",
                      item.mission != nullptr ? item.mission->name : "");
    }
    NetManager_SendList(&command, NETWORKCOMMAND_SEND_ONE, NetworkCommand_GetCaller());
    NetworkCommand_SetResultText("NetManager_ListMapsCB called");
    return MapCmd_Done(result);
}

void MapCmd_AddItems(const std::vector<MapListItem>& list) {
    for (const MapListItem& item : list) {
        // Entries without a definition have no name to show and are left out of the list box.
        if (item.mission != nullptr) ListBox_AddItem(item.missionId, item.mission->name);
    }
}

ScriptValue* MapCmd_ListAvailableItems(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    MapCmd_AddItems(maplist_available);
    return Script_SetIntValue(result, 1);
}

ScriptValue* MapCmd_ListActiveItems(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    MapCmd_AddItems(maplist_active);
    return Script_SetIntValue(result, 1);
}

ScriptValue* MapCmd_GetActiveMapCount(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    return Script_SetIntValue(result, NetManager_GetActiveMapCount());
}

// An id without a mission definition could be neither listed nor played: the menu functions refuse it.
bool MapCmd_MenuId(ScriptCallContext* ctx, int32_t* id) {
    // With no argument the id is not written. With an unknown id it is written but false is
    // returned, so callers may use it only after true.
    if (Script_GetArgCount(ctx) < 1) return false;
    *id = Script_GetIntArg(0, ctx);
    if (Mission_Find(*id) == nullptr) {
        NetManager_Log("NetManager_MoveItemToActiveList: Map %d has no definition\n", *id);
        return false;
    }
    return true;
}

ScriptValue* MapCmd_MoveItemToActiveList(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    int32_t id = 0;
    if (MapCmd_MenuId(ctx, &id)) MapList_AppendActive(id);
    return Script_SetIntValue(result, 2);
}

ScriptValue* MapCmd_MoveItemToAvailableList(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 1) {
        const int32_t id = Script_GetIntArg(0, ctx);
        // Removes every entry with the id, and an id that is not in the cycle changes nothing.
        std::erase_if(maplist_active, [&](const MapListItem& item) { return item.missionId == id; });
    }
    return Script_SetIntValue(result, 2);
}

ScriptValue* MapCmd_ClearActiveList(ScriptValue* result, uintptr_t, ScriptCallContext*) {
    MapList_ClearActive();
    return Script_SetIntValue(result, 1);
}

ScriptValue* MapCmd_MoveUp(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 1) {
        const int32_t id = Script_GetIntArg(0, ctx);
        // Moves each entry with the id up by one place. Walking forward matters: a moved entry
        // lands at an index already passed and is not moved again. Moving 7 in 5, 7, 7 gives 7, 5,
        // 7 and then 7, 7, 5. An entry at the top stays there.
        for (size_t i = 1; i < maplist_active.size(); i++) {
            if (maplist_active[i].missionId == id) std::swap(maplist_active[i], maplist_active[i - 1]);
        }
    }
    return Script_SetIntValue(result, 2);
}

ScriptValue* MapCmd_MoveDown(ScriptValue* result, uintptr_t, ScriptCallContext* ctx) {
    if (Script_GetArgCount(ctx) >= 1) {
        const int32_t id = Script_GetIntArg(0, ctx);
        // The mirror of MapCmd_MoveUp, so it walks from the end, with i going from the last index
        // down to 1. Moving 7 in 7, 7, 5 gives 7, 5, 7 and then 5, 7, 7. A forward walk would
        // carry one entry all the way to the bottom. Lists of zero or one entry skip the loop.
        for (size_t i = maplist_active.size(); i-- > 1;) {
            if (maplist_active[i - 1].missionId == id) std::swap(maplist_active[i], maplist_active[i - 1]);
        }
    }
    return Script_SetIntValue(result, 2);
}

// The integer flag chooses which registration call is used and has to agree with the function:
// those marked true return a number, the others an empty value.
struct MapCmdName {
    const char* name;
    ScriptNative fn;
    int32_t args;
    bool integer;
};
// Several functions appear under two names. The server sends "NetManager_GotoMap" and
// "NetManager_RestartMap" to its clients as text, so those two entries must match the strings used
// there.
constexpr MapCmdName mapcmd_names[] = {
    {"NetManager_SetMapActive", MapCmd_SetMapActive, -1, false},
    {"activatemap", MapCmd_SetMapActive, -1, false},
    {"NetManager_SetMapInActive", MapCmd_SetMapInActive, -1, false},
    {"deactivatemap", MapCmd_SetMapInActive, -1, false},
    {"NetManager_GotoNext", MapCmd_GotoNext, -1, false},
    {"gotonext", MapCmd_GotoNext, -1, false},
    {"NetManager_GotoMap", MapCmd_GotoMap, -1, false},
    {"gotomap", MapCmd_GotoMap, -1, false},
    {"NetManager_RestartMap", MapCmd_RestartMap, -1, false},
    {"restartmap", MapCmd_RestartMap, -1, false},
    {"NetManager_ListMaps", MapCmd_ListMaps, -1, false},
    {"listmaps", MapCmd_ListMaps, -1, false},
    {"NetManager_ListAvailableItems", MapCmd_ListAvailableItems, -1, true},
    {"NetManager_ListActiveItems", MapCmd_ListActiveItems, -1, true},
    {"NetManager_GetActiveMapCount", MapCmd_GetActiveMapCount, -1, true},
    {"NetManager_GetNumberOfMissionsInActiveList", MapCmd_GetActiveMapCount, -1, true},
    {"NetManager_MoveItemToActiveList", MapCmd_MoveItemToActiveList, -1, true},
    {"NetManager_MoveItemToAvailableList", MapCmd_MoveItemToAvailableList, -1, true},
    {"NetManager_ClearActiveList", MapCmd_ClearActiveList, -1, true},
    {"NetManager_MoveActiveListItemUp", MapCmd_MoveUp, -1, true},
    {"NetManager_MoveActiveListItemDown", MapCmd_MoveDown, -1, true},
};

}  // namespace

// The mission definitions must be present by now, because the available list is built here. The
// cycle starts empty and the spare record is initialized, so MapControl_Get gives usable defaults
// before any manager exists.
void MapControl_Register() {
    MapControl_Type = TaskType_Create(0, int32_t(sizeof(MapControlTask)), "MapControl", QTask_GetTypeID());
    TaskType_SetHandler(MapControl_Type, QTASK_EVENT_CREATE, MapControl_CreateHandler);
    for (const MapCmdName& n : mapcmd_names) {
        if (n.integer) {
            Script_RegisterIntFunction(n.name, n.fn, n.args);
        } else {
            Script_RegisterFunction(n.name, n.fn, n.args);
        }
    }
    MenuNatives_Register();
    MapList_BuildAvailable();
    maplist_active.clear();
    MapControl_Init(&mapcontrol_spare);
}

void MapControl_DeleteType() {
    // Removes the symbols by walking the same table that registered them, so a new entry needs no
    // change here.
    for (const MapCmdName& n : mapcmd_names) Script_RemoveSymbol(n.name);
    MenuNatives_Unregister();
    // Both lists hold pointers into the mission definitions, and clearing them drops those
    // references.
    maplist_available.clear();
    maplist_active.clear();
    TaskType_DeleteAndClear(&MapControl_Type);
}
