// Services of multiplayer that the engine core calls before the multiplayer subsystem is built:
// the register and unregister steps of the start-up and shutdown lists, and
// the services the root task and the start-up use.
#pragma once

#include <cstdint>

#include "core/mathlib.h"

struct QTask;

// The attacking team of the current network mission (-1: none).
int32_t NetworkMission_GetAttackingTeam();
void NetworkMission_SetAttackingTeam(int32_t team);

// Warm-up services the settings apply at once.
void NetMission_ApplyTimeLimit(int32_t seconds);

// --- Network game items, the bomb objective and the clients' teams ---------------------
// The mission's bomb indicator object (NULL: none) and bomb reset time
// (seconds; 0: never reset).
QTask* NetworkMission_GetBombIndicator();
void NetworkMission_SetBombIndicator(QTask* object);
int32_t NetworkMission_GetBombResetTime();
void NetworkMission_SetBombResetTime(int32_t seconds);

// --- The map computer's markers ---------------------------------------------------------------
// The placed multiplayer bomb (NULL: none).
QTask* PlacedBomb_GetPlaced();

// --- What the player messages read and set of the teams, the map state, the mission and the shop ---
// Until their own modules exist these keep the values the messages carry.
// The network mission's start and end (network time): 0 when there is none.
int NetMission_GetTimes(int32_t* start, int32_t* end);
// The mission's state as the server-list reports give it ("NO DATA" until the mission logic exists).
void NetMission_FormatServerStatus(char* buffer, int32_t size);
void NetMission_SetTimes(int32_t start, int32_t end);
void NetMission_SetCurrentObjective(int32_t objective);
// The objective the mission stands at (1 to 3).
int32_t NetMission_GetCurrentObjective();

// --- Neighbours of the local player's modes (the shop, the radio menu, suicide, the mission camera) ---
// The multiplayer mission's start camera; 0 while there is no mission camera.
int NetMission_GetStartCamera(Vec3d* position, Matrix33* orientation);
