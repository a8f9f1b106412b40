// The server's game logic: the one task of type "NetworkServer", a child of
// the network manager on a server (dedicated or listen). It hands out network
// ids from its pool, answers and relays the game messages that players send,
// decides spawns and pickups, scores kills, and on its periodic run counts
// votes, drops silent or badly connected clients and times out hosts that
// load too long.
//
// The server is authoritative: a client's claim about another player (a hit,
// a kill, a spawn, a pickup, a chat line, an objective) is dropped with a log
// line; hits on other players are judged here from the server's own humans.
#pragma once

#include <cstdint>

#include "core/qtask.h"

struct NetworkClient;

// Limits, with their reasons.
constexpr int32_t SERVER_POOL_IDS = 34;                 // client ids 1..34 (35 table entries with the server's 0)
constexpr int32_t SERVER_MAX_NID = 34;                  // the highest network id a player may have
constexpr int32_t SERVER_CHECK_INTERVAL_MS = 5000;      // connection checks at most this often
constexpr int32_t SERVER_VOTE_INTERVAL_MS = 6000;       // vote counts at most this often
constexpr float SERVER_PICKUP_REACH = 20480.0f;         // 5 m in world units
constexpr int32_t SERVER_LEVEL_TASKS = 4096;            // a level's task table (LevelQTaskID range)
constexpr int32_t SERVER_ACTION_TRIGGER_COUNT = 14;     // ACTI action: a trigger area's human count (server only)
constexpr int32_t SERVER_KILL_CAUSE_FALL = 2;
constexpr int32_t SERVER_DESTROY_REASON_LOST = 2;       // DEPL reason "mp/lost"

// What the network manager creates the server from; NULL gives the defaults.
struct NetworkServerCreateData {
    int32_t adapter;        // the adapter record's index
    int32_t checkInterval;  // ms, SERVER_CHECK_INTERVAL_MS
    int32_t voteInterval;   // ms, SERVER_VOTE_INTERVAL_MS
};

// The instance record. "Last" times are application-clock ms, -1 never.
struct NetworkServer {
    QTask header;
    int64_t lastPosePass;
    int32_t checkInterval;
    int64_t lastCheck;
    int32_t voteInterval;
    int64_t lastVote;
    int32_t congestedPasses;  // pose passes that found the outgoing rate over budget
    int32_t clearPasses;      // and those that did not
};

// --- Registration -------------------------------------------------------------------------
extern uint16_t NetworkServer_Type;
void NetworkServer_Register();
void NetworkServer_Unregister();
void NetworkServer_DeleteType();
uint16_t NetworkServer_GetTypeID();
// The one server task under the network manager, NULL when none.
NetworkServer* NetworkServer_Get();

// --- The id pool (first in, first out) --------------------------------------------------------
// Fills the pool with 1..34 in order (logged).
void Server_InitIDPool();
// The front id; -1 with its log line when the pool is empty.
int32_t Server_PopFreeNID();
// Appends an id (ignored outside 1..34 or when pooled already).
void Server_PushFreeNID(int32_t id);
// Removes an id: 1 when it was pooled, else 0.
int Server_TakeNID(int32_t id);
// Refills 1..34 less the ids that a player holds or the transport's ID list
// knows (a peer that connected but has not announced itself yet).
void Server_ResynchPool();
int32_t Server_GetPoolCount();
// The pooled ids front first into `out` (room for SERVER_POOL_IDS); the count.
int32_t Server_GetPoolIDs(int32_t* out);

// --- Messages the server sends on its own -------------------------------------------------------
// Server_SendDestroyPlayer (DEPL from the server to itself) is with the connection checks (net/serverposes.h).
// ACTI action 14 {area's level task id, client id, count} to every client but 0.
void Server_BroadcastActivate(QTask* area, int32_t count, int32_t clientId);
// The count of the last broadcast (-1 none), for tests.
int32_t Server_GetLastBroadcastCount();

// The check of a player's message (code and body) before the server's
// dispatch: 0, with a log line, when it claims anything about another player
// or carries values the server will not take; 1 otherwise (also when no
// server logic task exists).
int Server_CheckClientMessage(const uint8_t* body, int32_t size, int32_t sender);

// --- Decisions (the handlers call these; tests and tools may too) --------------------------------
// Kill scoring on the server: frags, team kills, money, deaths, follow target.
void Server_ScoreKill(int32_t killerId, int32_t victimId, int spawnKill);
// 1 when a spawn of `client` in the area with that level task id was granted (SPWN sent).
int Server_DecideSpawn(int32_t clientId, int32_t areaLevelId);

// --- The run --------------------------------------------------------------------------------------
// One run at application time `now` (ms): vote counts, then the connection
// checks and the loading-host time-out at the check interval.
void Server_Run(NetworkServer* server, int64_t now);
// One pose pass (the network manager's server poll calls it each network step).
void Server_SendPoseUpdates(NetworkServer* server);
