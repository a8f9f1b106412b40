// Neutral stand-ins for the services of multiplayer, until the multiplayer subsystem is built.
#include "net/pending.h"

#include <cstdint>
#include <cstdio>

static int32_t net_attackingTeam = -1;
int32_t NetworkMission_GetAttackingTeam() { return net_attackingTeam; }
void NetworkMission_SetAttackingTeam(int32_t team) { net_attackingTeam = team; }

void NetMission_ApplyTimeLimit(int32_t) {}

// --- Network game items, the bomb objective and the clients' teams (pickups' rows) ---
static QTask* net_bombIndicator;
static int32_t net_bombResetTime;
QTask* NetworkMission_GetBombIndicator() { return net_bombIndicator; }
void NetworkMission_SetBombIndicator(QTask* object) { net_bombIndicator = object; }
int32_t NetworkMission_GetBombResetTime() { return net_bombResetTime; }
void NetworkMission_SetBombResetTime(int32_t seconds) { net_bombResetTime = seconds; }

QTask* PlacedBomb_GetPlaced() { return nullptr; }

// --- The teams' scores, the map state, the mission's times and the shop's items ---------
static int32_t net_missionStart = -1, net_missionEnd = -1, net_missionObjective;
int NetMission_GetTimes(int32_t* start, int32_t* end) {
    *start = net_missionStart;
    *end = net_missionEnd;
    return net_missionStart != -1 || net_missionEnd != -1;
}
void NetMission_SetTimes(int32_t start, int32_t end) {
    net_missionStart = start;
    net_missionEnd = end;
}
void NetMission_SetCurrentObjective(int32_t objective) { net_missionObjective = objective; }
int32_t NetMission_GetCurrentObjective() { return net_missionObjective; }
void NetMission_FormatServerStatus(char* buffer, int32_t size) { std::snprintf(buffer, size_t(size), "NO DATA"); }

// --- Neighbours of the local player's modes ------------------------------------------------------
int NetMission_GetStartCamera(Vec3d*, Matrix33*) { return 0; }
