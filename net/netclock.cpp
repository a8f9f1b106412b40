// The network clock: network time, PING and PONG, the sorted round-trip list and the speed check.
#include "net/netclock.h"

#include <cstdio>
#include <cstdlib>

#include "core/byteorder.h"
#include "core/flowclock.h"
#include "humans/human.h"
#include "menus/statusscreen.h"
#include "net/netlog.h"
#include "net/netmanager.h"
#include "net/netmessage.h"
#include "net/networkclient.h"
#include "net/session.h"
#include "game/netmission.h"

namespace {

NetClockState netclock_state;
bool netclock_ready;
NetClockObserver netclock_observer;

constexpr int32_t NETCLOCK_SPEED_CHECK_FLOOR_MS = 500;  // the speed check's limit before a high value exists
constexpr int32_t NETCLOCK_FUTURE_LOGGED_MS = -99;      // a pose further ahead than this is logged

// Every sample slot holds 3000 ms, linked in slot order; the ring starts at slot 0.
void NetClock_ResetSamples(NetClockState* s) {
    for (int32_t i = 0; i < NETCLOCK_SAMPLES; i++) {
        s->value[i] = NETCLOCK_EMPTY_SAMPLE_MS;
        s->prev[i] = int8_t(i - 1);
        s->next[i] = int8_t(i + 1 < NETCLOCK_SAMPLES ? i + 1 : -1);
    }
    s->head = 0;
    s->tail = int8_t(NETCLOCK_SAMPLES - 1);
    s->ring = 0;
}

NetClockState* NetClock_State() {
    if (!netclock_ready) {
        netclock_state = NetClockState{};
        NetClock_ResetSamples(&netclock_state);
        netclock_ready = true;
    }
    return &netclock_state;
}

int32_t NetClock_TimeAt(const NetClockState* s, int32_t now) {
    return int32_t(uint32_t(now) - uint32_t(s->localTimeAtSync) + uint32_t(s->serverTimeAtSync));
}

// The network time at application time `now`, a held time as it is held.
int32_t NetClock_NetTimeAt(const NetClockState* s, int32_t now) {
    return s->pinned ? s->pinnedTime : NetClock_TimeAt(s, now);
}

void NetClock_Unlink(NetClockState* s, int32_t node) {
    const int8_t p = s->prev[node], n = s->next[node];
    if (p >= 0) s->next[p] = n; else s->head = n;
    if (n >= 0) s->prev[n] = p; else s->tail = p;
}

// Before the first node whose value is greater, or at the end.
void NetClock_InsertSorted(NetClockState* s, int32_t node) {
    int8_t at = s->head;
    while (at >= 0 && s->value[at] <= s->value[node]) at = s->next[at];
    if (at < 0) {
        s->prev[node] = s->tail;
        s->next[node] = -1;
        if (s->tail >= 0) s->next[s->tail] = int8_t(node); else s->head = int8_t(node);
        s->tail = int8_t(node);
        return;
    }
    const int8_t p = s->prev[at];
    s->prev[node] = p;
    s->next[node] = at;
    s->prev[at] = int8_t(node);
    if (p >= 0) s->next[p] = int8_t(node); else s->head = int8_t(node);
}

// The local player's human is alive (the speed check runs only then).
bool NetClock_LocalHumanAlive() {
    NetworkClient* local = NetManager_GetLocalClient();
    if (local == nullptr) return false;
    QTask* task = NetworkClient_GetHuman(&local->header);
    return Human_IsHuman(task) && reinterpret_cast<Human*>(task)->isDead == 0;
}

}  // namespace

const NetClockState* NetClock_GetState() { return NetClock_State(); }

// --- Network time ---------------------------------------------------------------------------

int32_t NetManager_GetNetTime() {
    return NetClock_NetTimeAt(NetClock_State(), int32_t(Flow_GetTime()));
}

void NetManager_SetNetTime(int32_t ms) {
    NetClockState* s = NetClock_State();
    s->pinned = 1;
    s->pinnedTime = ms;
}

void NetManager_SyncToServerTime(int32_t serverTime) {
    NetClockState* s = NetClock_State();
    s->serverTimeAtSync = int32_t(uint32_t(serverTime) + uint32_t(NETCLOCK_JOIN_LEAD_MS));
    s->localTimeAtSync = int32_t(Flow_GetTime());
    s->pinned = 0;
}

/*
NetManager_InitClockSync: the selected session's record becomes the
manager's own; its server time (taken 150 ms ahead for the trip) sets the
clock, and its mission times the mission's end and warm-up flag.
*/
void NetManager_InitClockSync() {
    NetworkSessionInfo* info = NetManager_GetSessionInfo();
    const NetworkSessionEntry* entry = NetManager_GetSession(NetManager_GetSelectedSession());
    if (entry != nullptr && info != nullptr) {
        *info = entry->info;
    }
    const int32_t serverTime = info != nullptr ? info->serverTime : 0;
    NetManager_SyncToServerTime(serverTime);
    NetManager_Log("Initial clock synchronization\n");
    // The record's mission times, the start being the warm-up's end while a
    // warm-up runs: a player joining during it is held as the others are.
    if (info != nullptr) NetMission_TakeJoinTimes(info->missionStartTime, info->missionEndTime);
}

void NetClock_ResetClientState() {
    NetClockState* s = NetClock_State();
    *s = NetClockState{};
    NetClock_ResetSamples(s);
}

void NetClock_ClearSpeedRing() {
    NetClockState* s = NetClock_State();
    for (int32_t& entry : s->speedRing) entry = 0;
    s->speedIndex = 0;
}

int32_t NetClock_PoseAgeAt(int32_t netNow, int32_t poseTime) {
    const int32_t age = int32_t(uint32_t(netNow) - uint32_t(poseTime));
    if (age >= 0) return age;
    if (age < NETCLOCK_FUTURE_LOGGED_MS) NetManager_Log("nNetTime == %d\n", age);
    return 0;
}

int32_t NetClock_PoseAge(int32_t poseTime) { return NetClock_PoseAgeAt(NetManager_GetNetTime(), poseTime); }

// --- PING and PONG --------------------------------------------------------------------------

void NetManager_SendPing() {
    const int32_t local = NetManager_GetLocalClientID(nullptr);
    if (local <= 0) return;
    NetClockState* s = NetClock_State();
    const uint32_t now = Flow_GetTime();
    if (s->hasPinged && int32_t(now - uint32_t(s->lastPingTime)) <= NETCLOCK_PING_INTERVAL_MS) return;
    uint8_t ping[NETMSG_PING_SIZE];
    Byte_WriteU32LE(ping, NetMessage_Code("PING"));
    Byte_WriteU32LE(ping + 4, now);
    NetManager_SendMessage(ping, NETMSG_PING_SIZE, local, 0, NETMESSAGE_UNGUARANTEED);
    s->lastPingTime = int32_t(now);
    s->hasPinged = 1;
}

int NetClock_AnswerPing(int32_t sender, const uint8_t* body, int32_t length) {
    if (body == nullptr || length < NETMSG_PING_SIZE || sender <= 0 || NetManager_FindClient(sender) == nullptr) {
        return 0;
    }
    uint8_t pong[NETMSG_PONG_SIZE];
    Byte_WriteU32LE(pong, NetMessage_Code("PONG"));
    Byte_WriteU32LE(pong + 4, Byte_ReadU32LE(body + 4));
    Byte_WriteU32LE(pong + 8, uint32_t(NetManager_GetNetTime()));
    NetManager_SendMessage(pong, NETMSG_PONG_SIZE, 0, sender, NETMESSAGE_UNGUARANTEED);
    return 1;
}

void NetManager_ClockSyncOnPong(const uint8_t* body, int32_t length, NetworkClientStats* stats) {
    if (body == nullptr || length < NETMSG_PONG_SIZE) return;
    NetClock_TakePong(int32_t(Flow_GetTime()), int32_t(Byte_ReadU32LE(body + 4)), int32_t(Byte_ReadU32LE(body + 8)),
                      stats);
}

/*
NetClock_TakePong: the round trip replaces the oldest sample and takes its
place in the sorted list; the 6th, 16th and 25th smallest are low, middle
and high. A round trip no longer than low (or a list still holding its
3000 ms slots) re-synchronises the clock on half the round trip.
*/
void NetClock_TakePong(int32_t now, int32_t echoedTime, int32_t serverTime, NetworkClientStats* stats) {
    NetClockState* s = NetClock_State();
    const int32_t rtt = int32_t(uint32_t(now) - uint32_t(echoedTime));
    if (stats != nullptr) stats->rttLatest = rtt;

    const int32_t node = s->ring;
    NetClock_Unlink(s, node);
    s->value[node] = rtt;
    NetClock_InsertSorted(s, node);

    int32_t low = 0, middle = 0, high = 0, rank = 1;
    for (int8_t at = s->head; at >= 0; at = s->next[at], rank++) {
        if (rank == NETCLOCK_LOW_RANK) low = s->value[at];
        if (rank == NETCLOCK_MIDDLE_RANK) middle = s->value[at];
        if (rank == NETCLOCK_HIGH_RANK) high = s->value[at];
    }
    s->ring = (s->ring + 1) % NETCLOCK_SAMPLES;

    if (high > 0 ? rtt < high : rtt < NETCLOCK_SPEED_CHECK_FLOOR_MS) {
        // Wrapped: the server's time comes off the wire and may lie anywhere.
        NetManager_CheckSpeedhack(
            int32_t(uint32_t(NetClock_NetTimeAt(s, now)) - uint32_t(serverTime) - uint32_t(rtt / 2)));
    }
    if (rtt <= low || low < 0 || low >= NETCLOCK_EMPTY_SAMPLE_MS) {
        const int32_t before = NetClock_NetTimeAt(s, now);
        s->half = rtt / 2;
        s->serverTimeAtSync = int32_t(uint32_t(serverTime) + uint32_t(s->half));
        s->localTimeAtSync = now;
        s->pinned = 0;
        const int32_t after = NetClock_TimeAt(s, now);
        s->correction = int32_t(uint32_t(before) - uint32_t(after));
        const int32_t moved = int32_t(uint32_t(after) - uint32_t(before));
        if (moved > NETCLOCK_LOGGED_CHANGE_MS || moved < -NETCLOCK_LOGGED_CHANGE_MS) {
            NetManager_Log("Time synch changed > 10ms: %d ms\n", moved);
        }
    }
    if (netclock_observer != nullptr) netclock_observer(low, middle, high, rtt);
    if (stats != nullptr) {
        stats->rttLow = low;
        stats->rttMiddle = middle;
        stats->rttHigh = high;
    }
}

// --- Speed check ----------------------------------------------------------------------------

int NetClock_SpeedStep(int32_t difference, int32_t* sum) {
    NetClockState* s = NetClock_State();
    s->speedRing[s->speedIndex] = difference < NETCLOCK_SPEED_FLOOR_MS + 1 ? NETCLOCK_SPEED_FLOOR_MS : difference;
    s->speedIndex = (s->speedIndex + 1) % NETCLOCK_SPEED_RING;
    int64_t total = 0;
    for (int32_t v : s->speedRing) total += v;
    const int32_t clamped = total > INT32_MAX ? INT32_MAX : int32_t(total);
    if (sum != nullptr) *sum = clamped;
    const int64_t magnitude = difference < 0 ? -int64_t(difference) : int64_t(difference);
    return total > NETCLOCK_SPEED_SUM_MS || magnitude > NETCLOCK_SPEED_SINGLE_MS ? 1 : 0;
}

/*
NetManager_CheckSpeedhack: a client whose clock keeps running ahead of the
server's leaves the game at the next main update.
*/
int NetManager_CheckSpeedhack(int32_t difference) {
    if (!NetClock_LocalHumanAlive()) return 0;
    int32_t sum = 0;
    if (!NetClock_SpeedStep(difference, &sum)) return 0;
    char text[128];
    std::snprintf(text, sizeof(text), "Speedhack detected! TimeDiff: %d ms - TotalTimeDiff: %d ms\n", difference, sum);
    if (StatusScreen_GetStatusScroller() != nullptr) StatusScreen_AddStatusMessage(text, 2);
    NetManager_Log("%s", text);
    NetManager_Log("\r\n");
    NetManager_RequestQuit();
    return 1;
}

void NetManager_SetClockObserver(NetClockObserver observer) { netclock_observer = observer; }
NetClockObserver NetManager_GetClockObserver() { return netclock_observer; }
