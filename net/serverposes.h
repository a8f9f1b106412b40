// The server's pose passes and connection checks. Each pass sends every
// player other than the server's own the poses of the others in play, the
// relevant ones at the player's update interval and the rest at its idle
// interval, as HNUP for one entry and ZNUP for more. The checks remove a
// player that has been silent beyond the time-out, and warn, slow down and
// then remove a player whose connection stays bad.
#pragma once

#include <cstdint>
#include <cstddef>

#include "net/networkclient.h"
#include "net/replication.h"

constexpr int32_t SERVERPOSES_HNUP_BASE = 16;     // code, time, count, and 4 trailing bytes
constexpr int32_t SERVERPOSES_ZNUP_BASE = 28;     // the same with the widths and the base position
constexpr int32_t SERVERPOSES_MAX_ENTRIES = 34;
constexpr int32_t SERVERPOSES_STARTUP_MS = 3000;  // the silence check waits this long after the game starts
constexpr int32_t SERVERPOSES_CHECK_MS = 5000;    // the server's check interval

// One pose pass at application time `now` (the server's poll runs one on
// every network step that is not buffering).
void Server_PosePass(uint32_t now);
// The periodic checks (`now` on the application clock, at the server's
// check interval): the silence check, and when it removed nobody the
// bad-connection check. 1 when a player was removed.
int Server_CheckConnections(uint32_t now);
int Server_CheckIncomingData(uint32_t now);
int Server_RunBadConnectCheck(uint32_t now, int32_t checkIntervalMs);
// 1 for a good connection; `reason` gets a short text.
int Server_IsConnectionGood(NetworkClient* client, char* reason, size_t room, uint32_t now);
// DEPL for the player from the server to id 0 (guaranteed).
void Server_SendDestroyPlayer(NetworkClient* client, int32_t reason);

// Writes a pose list of `count` entries stamped `netTime`: nothing for
// none, HNUP for one, ZNUP for more. The bytes written (0 when room is short).
int32_t Server_WritePoseList(const NetPoseEntry* entries, int32_t count, int32_t netTime, uint8_t* out,
                             int32_t room);
// An observer of every pose list a pass sends (tests and benchmarks): the receiver and the message.
using ServerPoseSink = void (*)(int32_t receiver, const uint8_t* message, int32_t size);
void Server_SetPoseSink(ServerPoseSink sink);
// The pass counters: congested passes and the others.
void Server_GetPosePassCounts(int32_t* congested, int32_t* clear);
