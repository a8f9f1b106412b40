// The network clock: the server's application clock in milliseconds as every
// machine of a network game sees it. A server's network time is its own
// application time; a client's is its application time moved by an offset
// set when it joins and corrected by PING and PONG round trips. The same
// round trips give the player's ping figures and drive the check for a
// client whose clock runs too fast.
#pragma once

#include <cstdint>

struct NetworkClientStats;

// Limits, with their reasons.
constexpr int32_t NETCLOCK_SAMPLES = 32;            // round trips kept, sorted
constexpr int32_t NETCLOCK_EMPTY_SAMPLE_MS = 3000;  // a sample slot before any round trip
constexpr int32_t NETCLOCK_LOW_RANK = 6;            // low, middle and high: the 6th, 16th and 25th smallest
constexpr int32_t NETCLOCK_MIDDLE_RANK = 16;
constexpr int32_t NETCLOCK_HIGH_RANK = 25;
constexpr int32_t NETCLOCK_PING_INTERVAL_MS = 3000; // a client's PING at most this often
constexpr int32_t NETCLOCK_JOIN_LEAD_MS = 150;      // the server's time is taken this far ahead at a join
constexpr int32_t NETCLOCK_LOGGED_CHANGE_MS = 10;   // corrections above this are logged
constexpr int32_t NETCLOCK_SPEED_RING = 5;          // clock differences summed by the speed check
constexpr int32_t NETCLOCK_SPEED_FLOOR_MS = -1000;  // a difference below -999 is kept as this
constexpr int32_t NETCLOCK_SPEED_SUM_MS = 1500;     // a sum above this is a fast clock
constexpr int32_t NETCLOCK_SPEED_SINGLE_MS = 5000;  // so is one difference above this either way
constexpr int32_t NETMSG_PING_SIZE = 8;             // code and the client's application time
constexpr int32_t NETMSG_PONG_SIZE = 12;            // code, the echoed time and the server's network time

// The clock's state (kept for the status screen and tests).
struct NetClockState {
    int32_t serverTimeAtSync;   // network time = now - localTimeAtSync + serverTimeAtSync
    int32_t localTimeAtSync;
    int32_t lastPingTime;       // application time of the last PING sent
    int32_t hasPinged;
    int32_t half;               // half the round trip of the last synchronisation
    int32_t correction;         // old network time - new one at the last synchronisation
    int32_t speedRing[NETCLOCK_SPEED_RING];
    int32_t speedIndex;
    // The round trips as a list sorted ascending over fixed nodes; `ring`
    // names the node the next sample replaces.
    int32_t value[NETCLOCK_SAMPLES];
    int8_t prev[NETCLOCK_SAMPLES];
    int8_t next[NETCLOCK_SAMPLES];
    int8_t head;
    int8_t tail;
    int32_t ring;
    int32_t pinned;             // SetNetTime holds the time at pinnedTime
    int32_t pinnedTime;
};
const NetClockState* NetClock_GetState();

// --- Network time ---------------------------------------------------------------------------
int32_t NetManager_GetNetTime();
// Holds the network time at `ms` (tools and tests) until the clock next
// synchronises or is reset.
void NetManager_SetNetTime(int32_t ms);
// At a join: the selected session's record gives the server time (+150 ms);
// logs "Initial clock synchronization" and takes the mission's end time.
void NetManager_InitClockSync();
// The connect answer's server clock (+150 ms) as the time at sync.
void NetManager_SyncToServerTime(int32_t serverTime);
// Forgets the offset, the samples (every one 3000 ms) and the speed ring.
void NetClock_ResetClientState();
// Empties the speed-check ring (a spawn request starts a fresh count).
void NetClock_ClearSpeedRing();

// The age of a pose stamped `poseTime` in ms at network time now: a pose
// from the future counts as age 0, and one more than 99 ms ahead is logged
// ("nNetTime == %d" with the age).
int32_t NetClock_PoseAge(int32_t poseTime);
int32_t NetClock_PoseAgeAt(int32_t netNow, int32_t poseTime);

// --- PING and PONG --------------------------------------------------------------------------
// On a client from the main update: a PING to the server when more than
// 3000 ms passed since the last one.
void NetManager_SendPing();
// The server's answer to a PING from a known player: a PONG echoing the
// client's time with the network time. 1 when one went out.
int NetClock_AnswerPing(int32_t sender, const uint8_t* body, int32_t length);
// A PONG (code first) whose round trip the caller found within 0..2999 ms:
// the sample list, the speed check, re-synchronisation and the sample record.
void NetManager_ClockSyncOnPong(const uint8_t* body, int32_t length, NetworkClientStats* stats);
// The same with the application time of arrival given (tests).
void NetClock_TakePong(int32_t now, int32_t echoedTime, int32_t serverTime, NetworkClientStats* stats);

// --- Speed check ----------------------------------------------------------------------------
// One difference into the ring; 1 when the ring's sum exceeds 1500 or this
// difference exceeds 5000 either way. `sum` (may be NULL) gets the sum.
int NetClock_SpeedStep(int32_t difference, int32_t* sum);
// The check as the clock runs it: only with a living local human; a fast
// clock is logged and ends the session through the quit request. 1 when it fired.
int NetManager_CheckSpeedhack(int32_t difference);

// The clock-sample observer (the status screen): low, middle, high, latest
// round trip, after each answered ping; NULL removes it.
using NetClockObserver = void (*)(int32_t low, int32_t middle, int32_t high, int32_t rtt);
void NetManager_SetClockObserver(NetClockObserver observer);
NetClockObserver NetManager_GetClockObserver();
