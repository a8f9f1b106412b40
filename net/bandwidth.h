// Bandwidth and traffic control: each player's bandwidth setting (0..1000,
// 0 meaning no limit, a server's own player always 0), the server's cuts
// and cap of its players' settings, the traffic control of the 25-second
// timer, the congestion test of the pose passes, the resend delay of
// guaranteed packets and the receive times it is judged by.
#pragma once

#include <cstdint>

struct NetworkClient;

constexpr int32_t BANDWIDTH_MAX = 1000;
constexpr int32_t BANDWIDTH_RESEND_MAX_DOUBLINGS = 8;   // sends beyond this count as 8
constexpr int32_t BANDWIDTH_SILENT_MS = 1000;           // a peer silent this long is resent to by doubling
constexpr int32_t BANDWIDTH_CHOKE_MIN_PASSES = 100;     // choke counted only over this many passes
constexpr int32_t BANDWIDTH_CHOKE_PERCENT = 20;
constexpr int32_t BANDWIDTH_SEND_ERROR_PACKETS = 50;    // send failures judged over this many sends
constexpr float BANDWIDTH_SEND_ERROR_PERCENT = 1.0f;

// --- The local setting ----------------------------------------------------------------------
// Sets the local player's bandwidth (0 on a server); nothing without a local player.
void NetManager_SetLocalBandwidth(int32_t bandwidth);
// The local player's setting changed by `percent` % (clamped to 1..1000; clients only).
void NetManager_ChangeLocalBandwidthPercent(int32_t percent);
// The server's request (the remote console's native): refused outside 0..1000
// or from another source than the server's console. 1 when applied.
int NetManager_SetBandwidthFromRemote(int32_t value, int fromServer);

// --- The server's side ----------------------------------------------------------------------
// A setting cut by `factor` within [min, max]; a setting at or below min is kept.
int32_t Bandwidth_Reduced(int32_t bandwidth, float factor, int32_t min, int32_t max);
// Sends the console text "NetManager_SetBandwidthFromRemote(%d)" to a player other than 0.
void NetManager_SendBandwidthToClient(NetworkClient* client, int32_t value);
void NetManager_ReduceClientBandwidth(NetworkClient* client, float factor, int32_t min, int32_t max);
void NetManager_ReduceBandwidths(float factor, int32_t min, int32_t max);
void NetManager_CapBandwidths(int32_t cap);
// The 25-second duty once the game has run for 20 s: choke and send failures.
void TrafficControl();
// The pose passes' choke counters: passes held back and passes sent.
void Bandwidth_CountPosePass(int congested);
void Bandwidth_GetChokeCounters(int32_t* held, int32_t* sent);
void Bandwidth_ResetChokeCounters();
// A server whose outgoing rate (kB/s over the last 500 ms) exceeds
// max(fillpercent x 0.01, 0.01) x choke.
int NetManager_IsOutboundCongested();
// While connected (server or client): the measured outgoing rate (kB/s over
// the last 500 ms) is above the allowed one, max(fillpercent x 0.01, 0.01) x choke.
int NetManager_IsChoking();
// The console command "breduce" (factor x 10), on the server's own console only.
void Bandwidth_RegisterCommands();
void Bandwidth_UnregisterCommands();

// --- Resends and receive times --------------------------------------------------------------
// The wait in ms before a guaranteed packet sent `sends` times already goes
// out again: 0 for none; a peer silent for 1000 ms gets 1000 x 2^(n-1); else
// twice the ping within 100..1000 grown by 1.7 (client) or 1.1 (server) per send.
uint32_t NetManager_GetResendDelay(int32_t id, int32_t sends);
// The first resend interval (1000 ms unless set; tools and tests shorten every delay in proportion).
void NetManager_SetResendBase(uint32_t ms);
// The ping of a player (the local player's on a client): its latest round trip, -1 none.
int32_t NetManager_GetPing(int32_t id);
// Notes now as the last receive time of an id (0..34) and of the manager.
void NetManager_NoteReceive(int32_t id);
// The last receive time: -1 the manager's; the local id now; on a client the
// manager's; on a server that player's, or now - 1010 without such a player.
uint32_t NetManager_GetLastReceiveTime(int32_t id);
// Forgets the receive notes and the resend base (the manager's registration).
void Bandwidth_Reset();
